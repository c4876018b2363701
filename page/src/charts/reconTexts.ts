// Texts of the reconstruction controls: the source label, the result's figures and the one-line
// text of a failure.
import { currencySign, figureValue, formatAffixed, MISSING } from '../kit/figureFormat'
import { errorText } from '../kit/errorText'
import { measuredDrawdown, type EquityResult } from './storedRecon'

export type ReconSource = 'mt5' | 'duka'
export type DukaKind = 'ticks' | 'm1'

// "Dukascopy · Ticks", "Dukascopy · M1" or "MetaTrader".
export function sourceLabel(source: ReconSource, kind: DukaKind, ticksText: string): string {
  if (source === 'mt5') return 'MetaTrader'
  return `Dukascopy · ${kind === 'ticks' ? ticksText : 'M1'}`
}

export interface ReconFigures {
  dd: string
  pct: string
  quality: string
  covered: string
  expected: string
}

// A count with the thousands separators of the user's locale.
export function localeCount(v: unknown, locale?: string): string {
  const n = figureValue(v)
  return n === null ? MISSING : n.toLocaleString(locale)
}

// A figure the core answered as null, or a drawdown of a span with no bar valued, shows as "—".
export function reconFigures(r: EquityResult, locale?: string, currency?: string | null): ReconFigures {
  const dd = measuredDrawdown(r)
  return {
    dd: formatAffixed(dd.max_eq_dd, 2, currencySign(currency), ''),
    pct: formatAffixed(dd.max_eq_dd_pct, 2, '', '%'),
    quality: formatAffixed(r.quality_pct, 1, '', '%'),
    covered: localeCount(r.bars_covered, locale),
    expected: localeCount(r.bars_expected, locale),
  }
}

// The quality figure's tooltip: the M1 catalog text, or for a reconstruction from ticks, whose
// counts are hours, the counts and the word for hours.
export function qualityHint(figures: ReconFigures, hourly: boolean, t: (key: string, named?: Record<string, string>) => string): string {
  if (hourly) return `${figures.covered} / ${figures.expected} ${t('corr.hours')}`
  return t('chart.mqHint', { c: figures.covered, e: figures.expected })
}

// Beside the quality figure, the slots it holds that the feed answered empty and no download has
// confirmed: their count in hours (a reconstruction from ticks) or M1 bars; "" when there are none.
// The download that settles them is what the history page's resync does.
export function unconfirmedText(count: number, hourly: boolean, t: (key: string) => string, locale?: string): string {
  if (!(count > 0)) return ''
  return `${localeCount(count, locale)} ${hourly ? t('corr.hours') : 'M1'}`
}

// The tooltip of that text.
export const UNCONFIRMED_HINT = 'duka.resyncHint'

// The core's refusal of a reconstruction from the feed cache that names the symbols without cached
// ticks or M1 bars in the period.
const UNCACHED = /^no (?:ticks|M1 bars) in cache for (.+)$/

// Those symbols' names as the core lists them, or null for any other failure.
export function uncachedSymbols(error: unknown): string | null {
  if (error instanceof Error) return null
  return UNCACHED.exec(errorText(error))?.[1] ?? null
}

// A failure whose text is whole in the user's language, shown as it stands.
export class UserText extends Error {}

// A page error reads "Error: " and its message; a command's failure, or a UserText, is its own text.
export function failureText(error: unknown): string {
  if (error instanceof UserText) return error.message
  return error instanceof Error ? `Error: ${error.message}` : errorText(error)
}
