// Values as they travel to and from the cloud service: figures, number texts in hashes, deal times.

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/

// A figure: a finite number, or a decimal number text; anything else (blank texts, booleans,
// "0x10", "Infinity") is null.
export function toCloudNumber(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  if (typeof value !== 'string') return null
  const text = value.trim()
  if (!DECIMAL.test(text)) return null
  const n = Number(text)
  return Number.isFinite(n) ? n : null
}

// The shortest text that reads back to the same double; negative zero is "0".
export function numberText(value: number): string {
  return String(value + 0)
}

export function isWholeNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value)
}

function two(n: number): string {
  return String(n).padStart(2, '0')
}

// "YYYY-MM-DD hh:mm:ss" in UTC; the milliseconds are dropped.
export function formatCloudTime(timeMs: number): string {
  const d = new Date(Math.floor(timeMs / 1000) * 1000)
  const year = String(d.getUTCFullYear()).padStart(4, '0')
  return (
    `${year}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())} ` +
    `${two(d.getUTCHours())}:${two(d.getUTCMinutes())}:${two(d.getUTCSeconds())}`
  )
}

const CLOUD_TIME = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})/

// UTC epoch ms of a text that begins with a cloud time whose every field is in range, else null.
export function readCloudTime(text: unknown): number | null {
  if (typeof text !== 'string') return null
  const m = CLOUD_TIME.exec(text)
  if (!m) return null
  const [year, month, day, hour, minute, second] = m.slice(1).map(Number)
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return null
  const d = new Date(0)
  d.setUTCFullYear(year, month - 1, day)
  d.setUTCHours(hour, minute, second, 0)
  return d.getUTCDate() === day && d.getUTCMonth() === month - 1 ? d.getTime() : null
}

// As readCloudTime, with 0 for a text that does not read.
export function parseCloudTime(text: unknown): number {
  return readCloudTime(text) ?? 0
}
