// Market history for the equity tests, made from the synthetic trades: one price a minute over each
// trade, running from its open price to its close price with a dip against the position halfway.
// Written as the fake terminal's bar list, as hour tick files and as day M1 files of the cache.
import { mkdirSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'

const MINUTE = 60_000
const HOUR = 3_600_000
const DAY = 86_400_000

// The prices of a trade, one per minute from its open to its close (both included).
export function tradePath(t) {
  const open = Number(t.openPrice)
  const close = Number(t.closePrice)
  const minutes = Math.round((t.closeMs - t.openMs) / MINUTE)
  const against = (t.type === 'buy' ? -1 : 1) * 0.0015 * (1 + (t.volume * 10) % 3)
  return Array.from({ length: minutes + 1 }, (_, m) => {
    const f = m / minutes
    return { ms: t.openMs + m * MINUTE, price: open + (close - open) * f + against * Math.sin(Math.PI * f) }
  })
}

function points(trades) {
  return trades.flatMap((t) => tradePath(t).map((p) => ({ symbol: t.symbol, ...p })))
}

// "SYMBOL;unix;open;high;low;close" lines for the fake terminal's M1 export.
export function fakeTerminalBars(trades) {
  return [...exportedBars(trades)]
    .flatMap(([symbol, { bars }]) =>
      bars.map((p) => `${symbol};${p.ms / 1000};${p.price};${p.price + 0.0001};${p.price - 0.0001};${p.price}`),
    )
    .join('\n')
}

function two(n) {
  return String(n).padStart(2, '0')
}

// The cache folder of a UTC time, months counted from 0.
function dayFolder(cache, symbol, ms) {
  const d = new Date(ms)
  return join(cache, symbol, String(d.getUTCFullYear()), two(d.getUTCMonth()), two(d.getUTCDate()))
}

function write(path, bytes) {
  mkdirSync(dirname(path), { recursive: true })
  writeFileSync(path, bytes)
}

function grouped(list, keyOf) {
  const groups = new Map()
  for (const item of list) {
    const key = keyOf(item)
    if (!groups.has(key)) groups.set(key, [])
    groups.get(key).push(item)
  }
  return groups
}

// Hour tick files: the count, then per tick the ms in the hour, bid, ask and two volumes, little-endian;
// only the ticks that `keep` takes.
export function writeTickCache(cache, trades, keep = () => true) {
  const hours = grouped(points(trades).filter(keep), (p) => `${p.symbol}|${Math.floor(p.ms / HOUR) * HOUR}`)
  for (const [key, ticks] of hours) {
    const [symbol, hour] = key.split('|')
    const bytes = Buffer.alloc(4 + ticks.length * 28)
    bytes.writeUInt32LE(ticks.length, 0)
    ticks.forEach((t, i) => {
      const at = 4 + i * 28
      bytes.writeUInt32LE(t.ms - Number(hour), at)
      bytes.writeDoubleLE(t.price, at + 4)
      bytes.writeDoubleLE(t.price + 0.00002, at + 12)
      bytes.writeFloatLE(1, at + 20)
      bytes.writeFloatLE(1, at + 24)
    })
    write(join(dayFolder(cache, symbol, Number(hour)), `${two(new Date(Number(hour)).getUTCHours())}.fxtick`), bytes)
  }
}

// Day M1 files: the count, then per bar the ms in the day, open, high, low, close and volume; only
// the bars that `keep` takes.
export function writeM1Cache(cache, trades, keep = () => true) {
  const days = grouped(points(trades).filter(keep), (p) => `${p.symbol}|${Math.floor(p.ms / DAY) * DAY}`)
  for (const [key, bars] of days) {
    const [symbol, day] = key.split('|')
    const bytes = Buffer.alloc(4 + bars.length * 40)
    bytes.writeUInt32LE(bars.length, 0)
    bars.forEach((b, i) => {
      const at = 4 + i * 40
      bytes.writeUInt32LE(b.ms - Number(day), at)
      bytes.writeDoubleLE(b.price, at + 4)
      bytes.writeDoubleLE(b.price + 0.0001, at + 12)
      bytes.writeDoubleLE(b.price - 0.0001, at + 20)
      bytes.writeDoubleLE(b.price, at + 28)
      bytes.writeFloatLE(1, at + 36)
    })
    const folder = join(cache, symbol, String(new Date(Number(day)).getUTCFullYear()), two(new Date(Number(day)).getUTCMonth()))
    write(join(folder, `${two(new Date(Number(day)).getUTCDate())}_min1.lrv1`), bytes)
  }
}

// The files of the hours and days of [fromMs, toMs) for which the feed answered without data: a
// tick file and a day M1 file that hold the count 0.
export function writeEmptySlots(cache, symbol, fromMs, toMs) {
  const empty = Buffer.alloc(4)
  for (let hour = fromMs; hour < toMs; hour += HOUR)
    write(join(dayFolder(cache, symbol, hour), `${two(new Date(hour).getUTCHours())}.fxtick`), empty)
  for (let day = Math.floor(fromMs / DAY) * DAY; day < toMs; day += DAY) {
    const d = new Date(day)
    write(join(cache, symbol, String(d.getUTCFullYear()), two(d.getUTCMonth()), `${two(d.getUTCDate())}_min1.lrv1`), empty)
  }
}

// Whether the market is open at a UTC time of a winter week: from Sunday 22:00 to Friday 22:00.
export function openInWinter(ms) {
  const d = new Date(ms)
  const day = d.getUTCDay()
  const hour = d.getUTCHours()
  return !(day === 6 || (day === 5 && hour >= 22) || (day === 0 && hour < 22))
}

// The M1 bars a terminal holds of each symbol, from two days before its first open to a day after its
// last close: one for every minute the market is open, at the trades' prices and between them at the
// last price before.
function exportedBars(trades) {
  const symbols = new Map()
  for (const [symbol, list] of grouped(points(trades), (p) => p.symbol)) {
    const byMinute = new Map(list.map((p) => [p.ms, p.price]))
    const own = trades.filter((t) => t.symbol === symbol)
    const from = Math.min(...own.map((t) => t.openMs)) - 2 * DAY
    const to = Math.max(...own.map((t) => t.closeMs)) + DAY
    let price = list.reduce((first, p) => (p.ms < first.ms ? p : first)).price
    const bars = []
    for (let ms = Math.ceil(from / MINUTE) * MINUTE; ms <= to; ms += MINUTE) {
      if (!byMinute.has(ms) && !openInWinter(ms)) continue
      price = byMinute.get(ms) ?? price
      bars.push({ ms, price })
    }
    symbols.set(symbol, { from, to, bars })
  }
  return symbols
}

// The M1 history files a terminal's export script leaves, per symbol: the meta line with the range
// asked for (two days before the first open to a day after the last close), then its bars.
export function exportedM1Files(trades) {
  const files = new Map()
  for (const [symbol, { from, to, bars }] of exportedBars(trades)) {
    const line = ({ ms, price }) =>
      `${ms / 1000};${price.toFixed(8)};${(price + 0.0001).toFixed(8)};${(price - 0.0001).toFixed(8)};${price.toFixed(8)}\n`
    files.set(symbol, `meta;${symbol};${from / 1000};${to / 1000}\n${bars.map(line).join('')}`)
  }
  return files
}
