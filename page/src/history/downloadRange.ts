// The dates of the download dialog: its period presets, the range a download asks for, and the
// worker count it sends.
import { dayEndUnix, dayStartUnix, utcDateText } from './utcDates'

export type RangePreset = 'all' | 'year' | 'month' | 'new'

export const rangePresets: readonly RangePreset[] = ['all', 'year', 'month', 'new']

const DAY = 86400
const FEED_START_DATE = '2003-01-01'

export interface DateTexts {
  from: string
  to: string
}

// The preset's dates at `nowUnix`; up to yesterday, "new" from the last cached day of the kind.
export function presetDates(preset: RangePreset, nowUnix: number, lastUnix: number | null | undefined): DateTexts {
  const now = Math.floor(nowUnix)
  const to = utcDateText(now - DAY)
  if (preset === 'year') return { from: utcDateText(now - 365 * DAY), to }
  if (preset === 'month') return { from: utcDateText(now - 31 * DAY), to }
  if (preset === 'new' && lastUnix) return { from: utcDateText(lastUnix), to }
  return { from: FEED_START_DATE, to }
}

export interface UnixRange {
  fromUnix: number
  toUnix: number
}

// From the start of the from day to the end of the to day, cut at the end of yesterday (UTC);
// null unless that leaves from before to.
export function downloadRange(fromText: string, toText: string, nowUnix: number): UnixRange | null {
  const fromUnix = dayStartUnix(fromText)
  const toDay = dayEndUnix(toText)
  if (fromUnix === null || toDay === null) return null
  const endOfYesterday = Math.floor(Math.floor(nowUnix) / DAY) * DAY - 1
  const toUnix = Math.min(toDay, endOfYesterday)
  return fromUnix < toUnix ? { fromUnix, toUnix } : null
}

export const MAX_WORKERS = 16

// The stored worker count as a whole number from 1 to 16; empty, 0 or no number gives 1.
export function workerCount(stored: string): number {
  const n = Math.trunc(Number(stored))
  if (!Number.isFinite(n) || n < 1) return 1
  return Math.min(n, MAX_WORKERS)
}
