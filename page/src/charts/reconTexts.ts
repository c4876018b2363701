// Texts of the reconstruction controls: the source label, the result's figures and the one-line
// text of a failure.
import { figureValue, formatFixed, MISSING } from '../analysis/figureFormat'
import { errorText } from '../shell/errorText'
import type { EquityResult } from '../dashboard/storedRecon'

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

function suffixed(v: unknown, decimals: number, prefix: string, suffix: string): string {
  const text = formatFixed(v, decimals)
  return text === MISSING ? MISSING : `${prefix}${text}${suffix}`
}

// A count with the thousands separators of the user's locale.
export function localeCount(v: unknown, locale?: string): string {
  const n = figureValue(v)
  return n === null ? MISSING : n.toLocaleString(locale)
}

// A figure the core answered as null shows as "—".
export function reconFigures(r: EquityResult, locale?: string): ReconFigures {
  return {
    dd: suffixed(r.max_eq_dd, 2, '$', ''),
    pct: suffixed(r.max_eq_dd_pct, 2, '', '%'),
    quality: suffixed(r.quality_pct, 1, '', '%'),
    covered: localeCount(r.bars_covered, locale),
    expected: localeCount(r.bars_expected, locale),
  }
}

// A page error reads "Error: " and its message; a command's failure is its own text.
export function failureText(error: unknown): string {
  return error instanceof Error ? `Error: ${error.message}` : errorText(error)
}
