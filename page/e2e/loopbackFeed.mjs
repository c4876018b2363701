// A stand-in of the history feed on a loopback port, answering as the real one does: the hour tick
// files and day candle files a test puts in, as LZMA-alone bodies made by `xz --format=lzma`; an
// empty 200 for the hours outside the market's week (Friday to Sunday 17:00 New York time) of the
// instruments it holds from their first file on, but for those that trade every day (crypto); each
// instrument's "metadata/HistoryStart.bi5" (records from byte 0, unpacked: a period and a start in
// ms, big-endian) and the all-instruments one; and 404 for everything else. A test can have it
// answer a trading hour empty once, ask for a pause with Retry-After, answer with the firewall's
// captcha, a web page with status 200 for every file, or hold each connection and close it without
// an answer. Requests can be held open until
// released, so that a download stays running while a test looks.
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

// New York keeps summer time from the second Sunday of March to the first Sunday of November, 02:00.
function newYorkOffsetHours(unix) {
  const year = new Date(unix * 1000).getUTCFullYear()
  const sunday = (month, nth) => {
    const first = new Date(Date.UTC(year, month, 1)).getUTCDay()
    return 1 + ((7 - first) % 7) + 7 * (nth - 1)
  }
  const start = Date.UTC(year, 2, sunday(2, 2), 7) / 1000
  const end = Date.UTC(year, 10, sunday(10, 1), 6) / 1000
  return unix >= start && unix < end ? -4 : -5
}

// Closed from Friday 17:00 to Sunday 17:00 New York time.
function closedHour(unix) {
  const local = new Date((unix + newYorkOffsetHours(unix) * 3600) * 1000)
  const day = local.getUTCDay()
  const hour = local.getUTCHours()
  return day === 6 || (day === 5 && hour >= 17) || (day === 0 && hour < 17)
}

// The records of a history start: ticks (-1), one-minute candles, hours and days, in ms.
function startRecords(tickUnix, m1Unix) {
  const records = [
    [-1, tickUnix * 1000],
    [60000, m1Unix * 1000],
    [3600000, Math.floor(m1Unix / 3600) * 3600000],
    [86400000, Math.floor(m1Unix / 86400) * 86400000],
  ]
  const out = Buffer.alloc(records.length * 16)
  records.forEach(([period, ms], i) => {
    out.writeBigInt64BE(BigInt(period), i * 16)
    out.writeBigInt64BE(BigInt(ms), i * 16 + 8)
  })
  return out
}

// `everyDay`: the instruments that trade at weekends too (crypto).
export async function startLoopbackFeed({ everyDay = [] } = {}) {
  const files = new Map()
  // Each instrument's history starts with the first file put for it: ticks and candles apart.
  const starts = new Map()
  const m1Starts = new Map()
  const emptyOnce = new Set()
  let pauseUntil = 0
  let pauseAsked = 0
  let refusal = null
  function closedHourOfKnownSymbol(url) {
    const m = /^\/datafeed\/([^/]+)\/(\d{4})\/(\d{2})\/(\d{2})\/(\d{2})h_ticks\.bi5$/.exec(url)
    if (!m || !starts.has(m[1]) || everyDay.includes(m[1])) return false
    const hour = Date.UTC(Number(m[2]), Number(m[3]), Number(m[4]), Number(m[5])) / 1000
    return hour >= starts.get(m[1]) && closedHour(hour)
  }
  function started(map, symbol, unix) {
    map.set(symbol, Math.min(map.get(symbol) ?? unix, unix))
  }
  function historyStart(url) {
    if (url === '/datafeed/metadata/HistoryStart.bi5') {
      const blocks = [...starts.keys()].map((symbol) => {
        const records = startRecords(starts.get(symbol), m1Starts.get(symbol) ?? starts.get(symbol))
        const head = Buffer.alloc(2 + symbol.length + 8)
        head.writeUInt8(symbol.length, 1)
        head.write(symbol, 2, 'latin1')
        head.writeBigInt64BE(BigInt(records.length / 16), 2 + symbol.length)
        return Buffer.concat([head, records])
      })
      return Buffer.concat(blocks)
    }
    const m = /^\/datafeed\/([^/]+)\/metadata\/HistoryStart\.bi5$/.exec(url)
    if (!m || !starts.has(m[1])) return null
    return startRecords(starts.get(m[1]), m1Starts.get(m[1]) ?? starts.get(m[1]))
  }
  const requests = []
  let held = null
  const server = createServer(async (req, res) => {
    requests.push(req.url)
    if (held) await held.promise
    if (refusal === 'captcha') {
      res.writeHead(405, { 'x-amzn-waf-action': 'captcha', 'Content-Type': 'text/html' }).end('<html>captcha</html>')
      return
    }
    if (refusal === 'page') {
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!DOCTYPE html><html><body>Please wait</body></html>')
      return
    }
    if (refusal === 'close') {
      // Held a while, then closed with no answer.
      setTimeout(() => req.socket.destroy(), 300)
      return
    }
    const now = Date.now()
    if (pauseAsked > 0 || now < pauseUntil) {
      if (pauseAsked > 0) {
        pauseUntil = now + pauseAsked * 1000
        pauseAsked = 0
      }
      res.writeHead(503, { 'Retry-After': String(Math.ceil((pauseUntil - now) / 1000)) }).end()
      return
    }
    if (emptyOnce.delete(req.url)) {
      res.writeHead(200, { 'Content-Length': 0 }).end()
      return
    }
    const body = files.get(req.url) ?? historyStart(req.url)
    if (!body) {
      // As the real feed: an hour outside the week of an instrument it serves is an empty 200.
      res.writeHead(closedHourOfKnownSymbol(req.url) ? 200 : 404).end()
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
      started(starts, symbol, hourUnix)
      files.set(tickPath(symbol, hourUnix), lzmaAlone(tickRecords(ticks)))
    },
    putCandles(symbol, dayUnix, candles) {
      started(m1Starts, symbol, dayUnix)
      files.set(candlePath(symbol, dayUnix), lzmaAlone(candleRecords(candles)))
    },
    // The next request for this hour answers empty, as the real feed at times does.
    emptyOnce(symbol, hourUnix) {
      emptyOnce.add(tickPath(symbol, hourUnix))
    },
    // The next request answers 503 with a Retry-After of `seconds`, and every one until then too.
    pauseFor(seconds) {
      pauseAsked = seconds
    },
    // 'captcha': every answer is the firewall's 405 captcha; 'page': every answer a web page with
    // 200; 'close': every connection is held and closed without an answer; null: answers again.
    refuse(kind) {
      refusal = kind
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
