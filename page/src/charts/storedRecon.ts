// An equity reconstruction as the core answers it and the dashboards keep it (column equity_recon),
// and the three figures of it that the overview shows.
import { parseJsonRecord } from '../db/jsonText'

// [t_ms, equity, low]; the core writes a value that is not finite as null
export type EquityPoint = [number, number | null, number | null]

// The history a reconstruction walked; absent means M1 bars.
export type ReconKind = 'ticks' | 'm1'

export interface EquityResult {
  points: EquityPoint[]
  bars: number | null
  max_eq_dd: number | null
  max_eq_dd_pct: number | null
  min_equity: number | null
  quality_pct: number | null
  bars_covered: number | null
  bars_expected: number | null
  // slots the feed answered empty that no download confirmed: neither expected nor without trading;
  // absent in reconstructions stored before the core counted them
  bars_unconfirmed?: number | null
  // set by the page, not the core
  kind?: ReconKind
}

export interface ReconSummary {
  dd: number | null
  pct: number | null
  quality: number | null
  kind?: ReconKind
  // present when the quality holds unconfirmed slots
  unconfirmed?: number
}

const FIGURES = ['bars', 'max_eq_dd', 'max_eq_dd_pct', 'min_equity', 'quality_pct', 'bars_covered', 'bars_expected'] as const

function numberOrNull(v: unknown): boolean {
  return v === null || (typeof v === 'number' && Number.isFinite(v))
}

function isPoint(p: unknown): boolean {
  return (
    Array.isArray(p) &&
    p.length === 3 &&
    typeof p[0] === 'number' &&
    Number.isFinite(p[0]) &&
    numberOrNull(p[1]) &&
    numberOrNull(p[2])
  )
}

export function isEquityResult(v: unknown): v is EquityResult {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false
  const r = v as Record<string, unknown>
  const kind = r.kind === undefined || r.kind === 'ticks' || r.kind === 'm1'
  const unconfirmed = r.bars_unconfirmed === undefined || numberOrNull(r.bars_unconfirmed)
  return kind && unconfirmed && Array.isArray(r.points) && r.points.every(isPoint) && FIGURES.every((k) => numberOrNull(r[k]))
}

// The stored text as a reconstruction; anything that is not one counts as absent.
export function parseStoredRecon(text: string | null | undefined): EquityResult | null {
  const value = parseJsonRecord(text)
  return isEquityResult(value) ? value : null
}

// A reconstruction that valued no bar of the span measured no drawdown: its figures are unknown,
// not zero.
export function measuredDrawdown(r: EquityResult): Pick<EquityResult, 'max_eq_dd' | 'max_eq_dd_pct'> {
  const none = r.quality_pct === 0 || (r.bars_covered === 0 && (r.bars_expected ?? 0) > 0)
  return none ? { max_eq_dd: null, max_eq_dd_pct: null } : { max_eq_dd: r.max_eq_dd, max_eq_dd_pct: r.max_eq_dd_pct }
}

// The unconfirmed slots of a reconstruction, 0 when it counted none.
export function unconfirmedSlots(r: Pick<EquityResult, 'bars_unconfirmed'>): number {
  const n = r.bars_unconfirmed
  return typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : 0
}

export function reconSummaryOf(r: EquityResult): ReconSummary {
  const dd = measuredDrawdown(r)
  const unconfirmed = unconfirmedSlots(r)
  return { dd: dd.max_eq_dd, pct: dd.max_eq_dd_pct, quality: r.quality_pct, kind: r.kind, ...(unconfirmed > 0 ? { unconfirmed } : {}) }
}
