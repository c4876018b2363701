// The delete dialog's dates and the bounds a delete sends.
import type { DukaCoverage } from '../instruments/dukaRecords'
import { dayEndUnix, dayStartUnix, utcDateText } from './utcDates'
import type { DateTexts } from './downloadRange'

export type ClearScope = 'all' | 'range'

// From the earlier first day to the later last day of the two kinds; empty where none is known.
export function clearDialogDates(ticks: DukaCoverage | undefined, m1: DukaCoverage | undefined): DateTexts {
  const firsts = [ticks?.first_unix, m1?.first_unix].filter((v): v is number => typeof v === 'number')
  const lasts = [ticks?.last_unix, m1?.last_unix].filter((v): v is number => typeof v === 'number')
  const last = lasts.length ? Math.max(...lasts) : 0
  return {
    from: firsts.length ? utcDateText(Math.min(...firsts)) : '',
    to: last ? utcDateText(last) : '',
  }
}

export interface ClearBounds {
  fromUnix: number | null
  toUnix: number | null
}

// The last cached hour of the two kinds, as the CSV dialog ends a range without a to date: an hour
// after the later last time; null where none is known.
export function lastCachedEnd(ticks: DukaCoverage | undefined, m1: DukaCoverage | undefined): number | null {
  const lasts = [ticks?.last_unix, m1?.last_unix].filter((v): v is number => typeof v === 'number')
  return lasts.length ? Math.max(...lasts) + 3600 : null
}

// "all" deletes without bounds, and so does a range whose dates are both empty; a range with only a
// to date deletes everything up to it, and one with only a from date up to the last cached hour
// (`cachedEnd`). A date that is no date, a from date with nothing cached to end at, or one not
// before the end is refused (null).
export function clearBounds(scope: ClearScope, fromText: string, toText: string, cachedEnd: number | null): ClearBounds | null {
  if (scope === 'all') return { fromUnix: null, toUnix: null }
  const fromUnix = dayStartUnix(fromText)
  const typedTo = dayEndUnix(toText)
  if ((fromUnix === null && fromText.trim()) || (typedTo === null && toText.trim())) return null
  const toUnix = typedTo ?? (fromUnix !== null ? cachedEnd : null)
  if (fromUnix !== null && (toUnix === null || !(fromUnix < toUnix))) return null
  return { fromUnix, toUnix }
}
