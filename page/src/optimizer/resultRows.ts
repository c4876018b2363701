// The optimizer's results as shown: the variants table with its columns and sort, the result card's
// figures, the best-so-far card and the progress line. Money is in the run's one account currency.
import { formatAmount, formatFixed, MISSING, moneyHeading, signClass, type FigureClass } from '../kit/figureFormat'
import type { WeightCandidate, WeightMetrics } from './optimizerRecords'

export type ResultColumnKey = 'rank' | 'net' | 'pf' | 'dd' | 'ddPct' | 'eqDd' | 'eqDdPct' | 'retDd' | 'corr' | 'trades' | 'used'

export interface ResultColumn {
  key: ResultColumnKey
  // a catalog key, or a fixed text when `fixed` is set
  header: string
  fixed?: boolean
}

export interface ResultSort {
  key: ResultColumnKey
  dir: 'asc' | 'desc'
}

export const DEFAULT_SORT: ResultSort = { key: 'rank', dir: 'asc' }

const ALL_COLUMNS: readonly ResultColumn[] = [
  { key: 'rank', header: '#', fixed: true },
  { key: 'net', header: 'bts.thNetProfit' },
  { key: 'pf', header: 'bts.thPf' },
  { key: 'dd', header: 'opt.balDdAbs' },
  { key: 'ddPct', header: 'opt.balDdPct' },
  { key: 'eqDd', header: 'opt.eqDdAbs' },
  { key: 'eqDdPct', header: 'opt.eqDdPct' },
  { key: 'retDd', header: 'Ret/DD', fixed: true },
  { key: 'corr', header: 'opt.avgCorr' },
  { key: 'trades', header: 'bts.thTrades' },
  { key: 'used', header: 'opt.usedCount' },
]

// The equity columns only when some result has an equity drawdown, the correlation column only
// when some result has an average correlation.
export function resultColumns(results: readonly WeightCandidate[]): ResultColumn[] {
  const equity = results.some((r) => r.metrics.eqDd !== null)
  const corr = results.some((r) => r.metrics.avgCorr !== null)
  return ALL_COLUMNS.filter((c) => {
    if (c.key === 'eqDd' || c.key === 'eqDdPct') return equity
    if (c.key === 'corr') return corr
    return true
  })
}

export function usedCount(weights: readonly number[]): number {
  return weights.filter((w) => w !== 0).length
}

function columnValue(c: WeightCandidate, key: ResultColumnKey): number | null {
  const m = c.metrics
  switch (key) {
    case 'net':
      return m.netProfit
    case 'pf':
      return m.pf
    case 'dd':
      return m.maxDd
    case 'ddPct':
      return m.maxDdPct
    case 'eqDd':
      return m.eqDd
    case 'eqDdPct':
      return m.eqDdPct
    case 'retDd':
      return m.retDd
    case 'corr':
      return m.avgCorr
    case 'trades':
      return m.trades
    case 'used':
      return usedCount(c.weights)
    default:
      return null
  }
}

// A column's heading as shown: a catalog text naming money by "$" names the run's currency.
export function columnTitle(c: ResultColumn, text: (key: string) => string, currency?: string | null): string {
  return c.fixed ? c.header : moneyHeading(text(c.header), currency)
}

// The same column flips direction; another one sorts ascending for "rank", descending otherwise.
export function nextSort(sort: ResultSort, key: ResultColumnKey): ResultSort {
  if (sort.key === key) return { key, dir: sort.dir === 'asc' ? 'desc' : 'asc' }
  return { key, dir: key === 'rank' ? 'asc' : 'desc' }
}

export function sortArrow(sort: ResultSort, key: ResultColumnKey): string {
  if (sort.key !== key) return ''
  return sort.dir === 'asc' ? ' ▲' : ' ▼'
}

export interface SortedResult {
  candidate: WeightCandidate
  // position in the results, best first
  index: number
}

// "rank" is the results' order or its reverse; any other column compares its values, null values
// last in both directions, ties in result order.
export function sortedResults(results: readonly WeightCandidate[], sort: ResultSort): SortedResult[] {
  const rows = results.map((candidate, index) => ({ candidate, index }))
  if (sort.key === 'rank') return sort.dir === 'asc' ? rows : rows.reverse()
  const sign = sort.dir === 'asc' ? 1 : -1
  return rows.sort((a, b) => {
    const x = columnValue(a.candidate, sort.key)
    const y = columnValue(b.candidate, sort.key)
    if (x === null || y === null) return x === y ? a.index - b.index : x === null ? 1 : -1
    return (x - y) * sign || a.index - b.index
  })
}

export function money0(v: number | null, currency?: string | null): string {
  return formatAmount(v, 0, currency)
}

export function percent(v: number | null): string {
  const text = formatFixed(v, 2)
  return text === MISSING ? MISSING : `${text}%`
}

export function cellText(row: SortedResult, key: ResultColumnKey, currency?: string | null): string {
  const m = row.candidate.metrics
  switch (key) {
    case 'rank':
      return String(row.index + 1)
    case 'net':
      return money0(m.netProfit, currency)
    case 'dd':
      return money0(m.maxDd, currency)
    case 'ddPct':
      return percent(m.maxDdPct)
    case 'eqDd':
      return money0(m.eqDd, currency)
    case 'eqDdPct':
      return percent(m.eqDdPct)
    case 'corr':
      return formatFixed(m.avgCorr, 3)
    case 'trades':
    case 'used':
      return String(columnValue(row.candidate, key))
    default:
      return formatFixed(columnValue(row.candidate, key), 2)
  }
}

export function cellClass(row: SortedResult, key: ResultColumnKey): FigureClass {
  return key === 'net' ? signClass(row.candidate.metrics.netProfit) : ''
}

export interface FigureLine {
  key: string
  // a catalog key, or a fixed text when `fixed` is set
  label: string
  fixed?: boolean
  value: string
  cls: FigureClass
}

function ddText(dd: number | null, pct: number | null, currency?: string | null): string {
  return `${money0(dd, currency)} · ${percent(pct)}`
}

// The result card's figures; the equity and correlation figures only where the variant has them.
export function resultFigures(m: WeightMetrics, currency?: string | null): FigureLine[] {
  const lines: FigureLine[] = [
    { key: 'net', label: 'bts.thNetProfit', value: money0(m.netProfit, currency), cls: signClass(m.netProfit) },
    { key: 'pf', label: 'bts.thPf', value: formatFixed(m.pf, 2), cls: '' },
    { key: 'balDd', label: 'opt.balDd', value: ddText(m.maxDd, m.maxDdPct, currency), cls: '' },
  ]
  if (m.eqDd !== null) lines.push({ key: 'eqDd', label: 'opt.eqDd', value: ddText(m.eqDd, m.eqDdPct, currency), cls: '' })
  lines.push({ key: 'retDd', label: 'Ret/DD', fixed: true, value: formatFixed(m.retDd, 2), cls: '' })
  if (m.retEqDd !== null) lines.push({ key: 'retEqDd', label: 'Ret/EqDD', fixed: true, value: formatFixed(m.retEqDd, 2), cls: '' })
  if (m.avgCorr !== null) lines.push({ key: 'corr', label: 'opt.avgCorr', value: formatFixed(m.avgCorr, 3), cls: '' })
  lines.push({ key: 'trades', label: 'bts.thTrades', value: String(m.trades), cls: '' })
  return lines
}

// "Deposit: $7,500 → $10,000": the capital the variant was measured on, then the saved portfolio's.
export function depositLine(label: string, measured: number, saved: number, currency?: string | null): string {
  return `${label}: ${money0(measured, currency)} → ${money0(saved, currency)}`
}

export function liveBestFigures(m: WeightMetrics, currency?: string | null): FigureLine[] {
  return [
    { key: 'net', label: 'bts.thNetProfit', value: money0(m.netProfit, currency), cls: signClass(m.netProfit) },
    { key: 'pf', label: 'bts.thPf', value: formatFixed(m.pf, 2), cls: '' },
    { key: 'balDd', label: 'opt.balDd', value: percent(m.maxDdPct), cls: '' },
    { key: 'retDd', label: 'Ret/DD', fixed: true, value: formatFixed(m.retDd, 2), cls: '' },
  ]
}

// "×1.5" for a weight, or null for a component left out.
export function weightText(weight: number): string | null {
  return weight === 0 ? null : `×${weight}`
}

// The title of the result card: "Variant {i}" among several results, else "Best combination".
export function resultTitle(count: number, selected: number): { key: string; params: Record<string, number> } {
  return count > 1 ? { key: 'opt.resultN', params: { i: selected + 1 } } : { key: 'opt.result', params: {} }
}

export interface ProgressView {
  shown: boolean
  // share of the bar, 0 to 1
  fill: number
  text: string
}

export function progressView(running: boolean, done: number, total: number, locale?: string): ProgressView {
  const fill = total > 0 ? Math.min(1, Math.max(0, done / total)) : 0
  return {
    shown: running || total !== 0,
    fill,
    text: `${done.toLocaleString(locale)} / ${total.toLocaleString(locale)}`,
  }
}

// The variants setting as a keep count: "all" keeps as many as the engine allows.
export function keepTopOf(topN: string): number {
  if (topN === 'all') return Infinity
  const n = Number(topN)
  return Number.isFinite(n) && n > 0 ? n : 1
}
