// Tester times "YYYY.MM.DD HH:MM[:SS]" taken as UTC, as the tester printed them.

const TIME = /^(\d{4})\.(\d{2})\.(\d{2})\s+(\d{2}):(\d{2})(?::(\d{2}))?$/

export function parseReportTime(text: string): number | null {
  const m = TIME.exec(text.trim())
  if (!m) return null
  const [year, month, day, hour, minute, second] = m.slice(1).map((part) => (part === undefined ? 0 : Number(part)))
  return Date.UTC(year, month - 1, day, hour, minute, second)
}
