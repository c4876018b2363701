// Tester times "YYYY.MM.DD HH:MM[:SS]" taken as UTC, as the tester printed them.

const TIME = /^(\d{4})\.(\d{2})\.(\d{2})\s+(\d{2}):(\d{2})(?::(\d{2}))?$/

// The layout of "2024.01.02 09:30:15" ("d" a digit), read without a pattern as most times come.
const PLAIN = 'dddd.dd.dd dd:dd:dd'

function digitsAt(text: string, at: number, count: number): number {
  let value = 0
  for (let i = at; i < at + count; i++) value = value * 10 + text.charCodeAt(i) - 48
  return value
}

function isPlain(text: string): boolean {
  if (text.length !== 19 && text.length !== 16) return false
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i)
    const want = PLAIN.charCodeAt(i)
    if (want === 100 ? c < 48 || c > 57 : c !== want) return false
  }
  return true
}

export function parseReportTime(text: string): number | null {
  if (isPlain(text)) {
    const second = text.length === 19 ? digitsAt(text, 17, 2) : 0
    return Date.UTC(digitsAt(text, 0, 4), digitsAt(text, 5, 2) - 1, digitsAt(text, 8, 2), digitsAt(text, 11, 2), digitsAt(text, 14, 2), second)
  }
  const m = TIME.exec(text.trim())
  if (!m) return null
  const [year, month, day, hour, minute, second] = m.slice(1).map((part) => (part === undefined ? 0 : Number(part)))
  return Date.UTC(year, month - 1, day, hour, minute, second)
}
