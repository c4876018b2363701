// UTC calendar fields of epoch milliseconds.

export const DAY_MS = 86400000

function pad(n: number, width: number): string {
  return String(n).padStart(width, '0')
}

// YYYY-MM-DD of the UTC day.
export function utcDateText(ms: number): string {
  const d = new Date(ms)
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}`
}

// YYYY-MM of the UTC month.
export function utcMonthKey(ms: number): string {
  const d = new Date(ms)
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}`
}

export function utcHour(ms: number): number {
  return new Date(ms).getUTCHours()
}

// Monday 1 to Sunday 7.
export function isoWeekday(ms: number): number {
  const day = new Date(ms).getUTCDay()
  return day === 0 ? 7 : day
}
