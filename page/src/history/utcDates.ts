// Calendar dates of the history pages: UTC days written year-month-day, as the date inputs hold them.

const DAY = 86400

export function utcDateText(unix: number): string {
  return new Date(unix * 1000).toISOString().slice(0, 10)
}

// Unix seconds of 00:00:00 UTC of a "YYYY-MM-DD" text; null for an empty or invalid date.
export function dayStartUnix(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim())
  if (!m) return null
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])]
  const ms = Date.UTC(year, month - 1, day)
  const back = new Date(ms)
  if (back.getUTCFullYear() !== year || back.getUTCMonth() !== month - 1 || back.getUTCDate() !== day) return null
  return ms / 1000
}

// 23:59:59 UTC of that day.
export function dayEndUnix(text: string): number | null {
  const start = dayStartUnix(text)
  return start === null ? null : start + DAY - 1
}
