// What the optimizer combines: the user's choice of backtests turned into components, with the
// portfolio item each component becomes when saved.
import { mixedCurrencies, portfolioCurrency } from '../analysis/portfolioMembers'
import type { ItemFilterKind, ReportListRow } from '../db/dbRecords'
import type { Trade } from '../stats/records'
import type { OptimizerComponent } from './optimizerRecords'

export type OptimizerMode = 'multi' | 'single'
export type SplitKind = ItemFilterKind

export interface ComponentSource {
  reportId: number
  filterKind?: SplitKind
  filterValue?: string
}

export interface OptimizerChoice {
  mode: OptimizerMode
  // ticked backtests in the order they were ticked
  selection: readonly number[]
  deepSplit: boolean
  single: number | null
  splitKind: SplitKind
}

export interface BuiltComponents {
  components: OptimizerComponent[]
  sources: ComponentSource[]
}

export type ReportInfo = Pick<ReportListRow, 'id' | 'name' | 'expert' | 'deposit' | 'symbol' | 'date_from' | 'date_to'> &
  Partial<Pick<ReportListRow, 'currency'>>

export const MIN_COMPONENTS = 2
export const MAX_COMPONENTS = 30

// The name, else the expert, else "Backtest"; "—" for a backtest that is not in the list.
export function reportLabel(report: Pick<ReportListRow, 'name' | 'expert'> | undefined): string {
  if (!report) return '—'
  return report.name || report.expert || 'Backtest'
}

// "2024-01-01 — 2024-12-31" from the first ten characters of each date; "—" when one is missing.
export function periodText(report: Pick<ReportListRow, 'date_from' | 'date_to'>): string {
  if (!report.date_from || !report.date_to) return '—'
  return `${report.date_from.slice(0, 10)} — ${report.date_to.slice(0, 10)}`
}

function sortedDistinct(values: Iterable<string>): string[] {
  return [...new Set(values)].sort()
}

export function commentValues(trades: readonly Trade[]): string[] {
  return sortedDistinct(trades.map((t) => t.commentOpen ?? '').filter((c) => c !== ''))
}

export function symbolValues(trades: readonly Trade[]): string[] {
  return sortedDistinct(trades.map((t) => t.symbol))
}

export function splitValues(trades: readonly Trade[], kind: SplitKind): string[] {
  return kind === 'comment' ? commentValues(trades) : symbolValues(trades)
}

function belongs(trade: Trade, kind: SplitKind, value: string): boolean {
  return kind === 'comment' ? (trade.commentOpen ?? '') === value : trade.symbol === value
}

// The count line's number: ticked backtests, or the parts of the single backtest.
export function componentCount(choice: OptimizerChoice, singleTrades: readonly Trade[]): number {
  if (choice.mode === 'multi') return choice.selection.length
  if (choice.single === null) return 0
  return splitValues(singleTrades, choice.splitKind).length
}

export function runAllowed(choice: OptimizerChoice, singleTrades: readonly Trade[]): boolean {
  if (choice.mode === 'multi') return choice.selection.length >= (choice.deepSplit ? 1 : 2)
  return choice.single !== null && componentCount(choice, singleTrades) >= MIN_COMPONENTS
}

// The ticked backtests' account currencies where they differ: the run would add their money as one.
export function choiceCurrencies(choice: OptimizerChoice, reports: ReadonlyMap<number, ReportInfo>): string[] {
  return choice.mode === 'multi' ? mixedCurrencies(choice.selection.map((id) => reports.get(id)?.currency)) : []
}

// The run's one account currency: that of the backtests its components come from.
export function componentsCurrency(
  components: readonly Pick<OptimizerComponent, 'reportId'>[],
  reports: ReadonlyMap<number, ReportInfo>,
): string | null {
  return portfolioCurrency(components.map((c) => (c.reportId === undefined ? null : reports.get(c.reportId)?.currency)))
}

function wholeBacktest(id: number, report: ReportInfo | undefined, trades: Trade[]): BuiltComponents {
  return {
    components: [{ key: `r:${id}`, label: reportLabel(report), deposit: report?.deposit ?? 0, trades, reportId: id }],
    sources: [{ reportId: id }],
  }
}

// A backtest split into its strategies when it has several comments, else into its symbols when it
// has several, else kept whole; each part stands for an equal share of the deposit.
function splitBacktest(id: number, report: ReportInfo | undefined, trades: Trade[]): BuiltComponents {
  const comments = commentValues(trades)
  const symbols = symbolValues(trades)
  const label = reportLabel(report)
  const deposit = report?.deposit ?? 0
  if (comments.length > 1) {
    const values = trades.some((t) => !t.commentOpen) ? [...comments, ''] : comments
    return {
      components: values.map((value) => ({
        key: `rc:${id}:${value}`,
        label: `${label} · ${value || '—'}`,
        deposit: deposit / values.length,
        trades: trades.filter((t) => belongs(t, 'comment', value)),
        reportId: id,
      })),
      sources: values.map((value) => ({ reportId: id, filterKind: 'comment', filterValue: value })),
    }
  }
  if (symbols.length > 1) {
    return {
      components: symbols.map((symbol) => ({
        key: `rs:${id}:${symbol}`,
        label: `${label} · ${symbol}`,
        deposit: deposit / symbols.length,
        trades: trades.filter((t) => t.symbol === symbol),
        reportId: id,
      })),
      sources: symbols.map((symbol) => ({ reportId: id, filterKind: 'symbol', filterValue: symbol })),
    }
  }
  return wholeBacktest(id, report, trades)
}

// The parts of the single backtest; with the split by comment, trades without one belong to none.
export function singleComponents(
  id: number,
  report: ReportInfo | undefined,
  trades: readonly Trade[],
  kind: SplitKind,
): BuiltComponents {
  const values = splitValues(trades, kind)
  const share = (report?.deposit ?? 0) / Math.max(1, values.length)
  return {
    components: values.map((value) => ({
      key: `${kind}:${value}`,
      label: value,
      deposit: share,
      trades: trades.filter((t) => belongs(t, kind, value)),
      reportId: id,
    })),
    sources: values.map((value) => ({ reportId: id, filterKind: kind, filterValue: value })),
  }
}

// Reads the ticked backtests' trades one after another; a failed read fails the build.
export async function buildComponents(
  choice: OptimizerChoice,
  reports: ReadonlyMap<number, ReportInfo>,
  readTrades: (reportId: number) => Promise<Trade[]>,
  singleTrades: readonly Trade[],
): Promise<BuiltComponents> {
  if (choice.mode === 'single') {
    if (choice.single === null) return { components: [], sources: [] }
    return singleComponents(choice.single, reports.get(choice.single), singleTrades, choice.splitKind)
  }
  const built: BuiltComponents = { components: [], sources: [] }
  for (const id of choice.selection) {
    const trades = await readTrades(id)
    const part = choice.deepSplit ? splitBacktest(id, reports.get(id), trades) : wholeBacktest(id, reports.get(id), trades)
    built.components.push(...part.components)
    built.sources.push(...part.sources)
  }
  return built
}
