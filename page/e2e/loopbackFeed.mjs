// A stand-in of the history feed on a loopback port: serves the hour tick files and day candle files
// a test puts in, as LZMA-alone bodies made by `xz --format=lzma`, an empty 200 for the weekend hours
// of the instruments it holds from their first file on, as the real feed answers them, and 404 for everything else.
// Requests can be held open until released, so that a download stays running while a test looks.
import { execFileSync } from 'node:child_process'
import { createServer } from 'node:http'

// Feed paths count months from 0.
function dayPath(symbol, unix) {
  const d = new Date(unix * 1000)
  const two = (n) => String(n).padStart(2, '0')
  return `/datafeed/${symbol}/${d.getUTCFullYear()}/${two(d.getUTCMonth())}/${two(d.getUTCDate())}/`
}

function tickPath(symbol, hourUnix) {
  return `${dayPath(symbol, hourUnix)}${String(new Date(hourUnix * 1000).getUTCHours()).padStart(2, '0')}h_ticks.bi5`
}

function candlePath(symbol, dayUnix) {
  return `${dayPath(symbol, dayUnix)}BID_candles_min_1.bi5`
}

function lzmaAlone(bytes) {
  return execFileSync('xz', ['--format=lzma', '--stdout'], { input: bytes })
}

// 20-byte big-endian records: ms within the hour, ask, bid (integer prices), ask and bid volumes.
function tickRecords(ticks) {
  const out = Buffer.alloc(ticks.length * 20)
  ticks.forEach((t, i) => {
    const at = i * 20
    out.writeUInt32BE(t.ms, at)
    out.writeInt32BE(t.ask, at + 4)
    out.writeInt32BE(t.bid, at + 8)
    out.writeFloatBE(t.askVolume ?? 1, at + 12)
    out.writeFloatBE(t.bidVolume ?? 1, at + 16)
  })
  return out
}

// 24-byte big-endian records: seconds within the day, open, close, low, high, volume.
function candleRecords(candles) {
  const out = Buffer.alloc(candles.length * 24)
  candles.forEach((c, i) => {
    const at = i * 24
    out.writeInt32BE(c.seconds, at)
    out.writeInt32BE(c.open, at + 4)
    out.writeInt32BE(c.close, at + 8)
    out.writeInt32BE(c.low, at + 12)
    out.writeInt32BE(c.high, at + 16)
    out.writeFloatBE(c.volume ?? 1, at + 20)
  })
  return out
}

// Closed from Friday 22:00 to Sunday 22:00 UTC.
function weekendHour(unix) {
  const d = new Date(unix * 1000)
  const day = d.getUTCDay()
  const hour = d.getUTCHours()
  return day === 6 || (day === 5 && hour >= 22) || (day === 0 && hour < 22)
}

export async function startLoopbackFeed() {
  const files = new Map()
  // Each instrument's history starts with the first file put for it.
  const starts = new Map()
  function weekendHourOfKnownSymbol(url) {
    const m = /^\/datafeed\/([^/]+)\/(\d{4})\/(\d{2})\/(\d{2})\/(\d{2})h_ticks\.bi5$/.exec(url)
    if (!m || !starts.has(m[1])) return false
    const hour = Date.UTC(Number(m[2]), Number(m[3]), Number(m[4]), Number(m[5])) / 1000
    return hour >= starts.get(m[1]) && weekendHour(hour)
  }
  function started(symbol, unix) {
    starts.set(symbol, Math.min(starts.get(symbol) ?? unix, unix))
  }
  const requests = []
  let held = null
  const server = createServer(async (req, res) => {
    requests.push(req.url)
    if (held) await held.promise
    const body = files.get(req.url)
    if (!body) {
      // As the real feed: an hour of a weekend of an instrument it serves is an empty 200.
      res.writeHead(weekendHourOfKnownSymbol(req.url) ? 200 : 404).end()
      return
    }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length }).end(body)
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  return {
    url: `http://127.0.0.1:${port}/datafeed`,
    requests,
    putTicks(symbol, hourUnix, ticks) {
      started(symbol, hourUnix)
      files.set(tickPath(symbol, hourUnix), lzmaAlone(tickRecords(ticks)))
    },
    putCandles(symbol, dayUnix, candles) {
      started(symbol, dayUnix)
      files.set(candlePath(symbol, dayUnix), lzmaAlone(candleRecords(candles)))
    },
    // Answers wait until release().
    hold() {
      if (held) return
      let release
      const promise = new Promise((r) => (release = r))
      held = { promise, release }
    },
    release() {
      held?.release()
      held = null
    },
    async stop() {
      this.release()
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
    },
  }
}
