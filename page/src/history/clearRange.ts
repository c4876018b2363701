// The delete dialog's dates and the bounds a delete sends.
import type { DukaCoverage } from './dukaRecords'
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

// "all" deletes without bounds, and so does a range whose dates are both empty; a range with only a
// to date deletes everything up to it. The core needs an end wherever a start is given, so a from
// date alone, one not before the to date, or a date that is no date is refused (null).
export function clearBounds(scope: ClearScope, fromText: string, toText: string): ClearBounds | null {
  if (scope === 'all') return { fromUnix: null, toUnix: null }
  const fromUnix = dayStartUnix(fromText)
  const toUnix = dayEndUnix(toText)
  if ((fromUnix === null && fromText.trim()) || (toUnix === null && toText.trim())) return null
  if (fromUnix !== null && (toUnix === null || !(fromUnix < toUnix))) return null
  return { fromUnix, toUnix }
}
