// The tested dates of one or more runs as a time span: the first run's first day to the last run's
// last day, each date at 00:00 UTC.
import type { TimeSpan } from '../charts/equitySeries'

export interface RunDates {
  date_from: string | null
  date_to: string | null
}

const DATE = /^(\d{4})[-.](\d{2})[-.](\d{2})/

// A date's day at 00:00 UTC, or null for a text that starts with no date.
export function dayMs(text: string | null): number | null {
  const m = text ? DATE.exec(text.trim()) : null
  if (!m) return null
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  return Number.isFinite(ms) ? ms : null
}

// Null when no run gives both dates in order.
export function runsSpan(runs: readonly RunDates[]): TimeSpan | null {
  let fromMs = Infinity
  let toMs = -Infinity
  for (const run of runs) {
    const from = dayMs(run.date_from)
    const to = dayMs(run.date_to)
    if (from === null || to === null || to < from) continue
    fromMs = Math.min(fromMs, from)
    toMs = Math.max(toMs, to)
  }
  return fromMs <= toMs ? { fromMs, toMs } : null
}
