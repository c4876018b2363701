// A chosen variant kept: as a portfolio of the run's backtests and their parts, or as a new backtest
// of synthetic deal pairs made from the single backtest's weighted trades.
import type { PortfolioItemInput, PortfolioItemRow, ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { itemsPerReport, memberDeposit } from '../analysis/portfolioMembers'
import type { ParsedReport } from '../reports/reportRecords'
import { utcDateText } from '../stats/calendar'
import { listsCloseOrderSteps } from '../stats/closeOrder'
import { computeListStats } from '../stats/listStats'
import { listFiguresText } from '../stats/listStatsInSlices'
import type { Deal, Trade } from '../stats/records'
import { round2 } from '../stats/rounding'
import { runSteps } from '../stats/sortSteps'
import { announce } from '../kit/windowEvents'
import type { ComponentSource, OptimizerMode, SplitKind } from './componentBuild'
import { variantCapital } from './evaluateWeights'
import type { OptimizerComponent, OptimizerObjective } from './optimizerRecords'

// What a run recorded at its start: saving follows it, not the choices made since.
export interface RunRecord {
  mode: OptimizerMode
  splitKind: SplitKind
  single: number | null
  objective: OptimizerObjective
  components: OptimizerComponent[]
  sources: ComponentSource[]
}

// "Optimized · Max Return / DD · 2024-05-01" (today's UTC date).
export function defaultName(objectiveText: string, nowMs: number): string {
  return `Optimized · ${objectiveText} · ${utcDateText(nowMs)}`
}

// One item per component with a weight, in component order.
export function portfolioItems(weights: readonly number[], sources: readonly ComponentSource[]): PortfolioItemInput[] {
  const items: PortfolioItemInput[] = []
  sources.forEach((source, c) => {
    if (weights[c] === 0) return
    const filtered = source.filterKind !== undefined
    items.push({
      reportId: source.reportId,
      multiplier: weights[c],
      sortOrder: items.length,
      filterKind: source.filterKind ?? null,
      filterValue: filtered ? (source.filterValue ?? '') : null,
    })
  })
  return items
}

// The deposit the portfolio dashboard gives the saved items: the parts of one backtest share its
// deposit among the parts that were saved, not among all the parts the run weighed.
export function savedPortfolioDeposit(
  items: readonly PortfolioItemInput[],
  reports: ReadonlyMap<number, Pick<ReportListRow, 'name' | 'expert' | 'deposit'>>,
): number {
  const rows: PortfolioItemRow[] = items.map((item) => ({
    portfolio_id: 0,
    report_id: item.reportId,
    multiplier: item.multiplier,
    sort_order: item.sortOrder,
    filter_kind: item.filterKind ?? null,
    filter_value: item.filterValue ?? null,
  }))
  const same = itemsPerReport(rows)
  return rows.reduce((sum, row) => sum + memberDeposit(row, reports.get(row.report_id), same.get(row.report_id) ?? 1), 0)
}

// The saved portfolio's deposit when it differs from the capital the variant was measured on, else null.
export function depositDifference(runCapital: number, savedDeposit: number): number | null {
  return Math.abs(round2(savedDeposit) - round2(runCapital)) >= 0.005 ? savedDeposit : null
}

function weighted(trade: Trade, w: number): Trade {
  return {
    ...trade,
    volume: trade.volume * w,
    commission: trade.commission * w,
    swap: trade.swap * w,
    profit: trade.profit * w,
    profitRaw: trade.profitRaw * w,
  }
}

// Copies of the trades of every component with a weight, scaled by it, in the close order the
// optimizer walked (`listsCloseOrderSteps`).
export function weightedTrades(components: readonly OptimizerComponent[], weights: readonly number[]): Trade[] {
  const kept = components.flatMap((c, i) =>
    weights[i] === 0 ? [] : [{ backtest: c.reportId, trades: c.trades.map((t) => weighted(t, weights[i])) }],
  )
  const all = kept.flatMap((l) => l.trades)
  return Array.from(runSteps(listsCloseOrderSteps(kept)), (i) => all[i])
}

// An "in" and an "out" deal per trade, both under the trade's ticket as order id, so that pairing
// them again gives the same trades; the running balance starts at the deposit. The money stays as
// weighted, unrounded, so the saved trades sum to the net the optimizer showed and a loss of less
// than half a cent stays a loss.
export function syntheticDeals(trades: readonly Trade[], deposit: number): Deal[] {
  const deals: Deal[] = []
  let balance = deposit
  trades.forEach((t, k) => {
    balance += t.profit
    const common = { orderId: t.ticket, symbol: t.symbol, volume: t.volume, commission: 0, swap: 0 }
    deals.push({
      ...common,
      seq: 2 * k + 1,
      dealId: 2 * k + 1,
      timeMs: t.openTimeMs,
      type: t.type,
      direction: 'in',
      price: t.openPrice,
      profit: 0,
      balance: 0,
      comment: t.commentOpen,
    })
    deals.push({
      ...common,
      seq: 2 * k + 2,
      dealId: 2 * k + 2,
      timeMs: t.closeTimeMs,
      type: t.type === 'buy' ? 'sell' : 'buy',
      direction: 'out',
      price: t.closePrice,
      profit: t.profit,
      balance,
      comment: t.commentClose,
    })
  })
  return deals
}

export type SourceRow = Pick<ReportListRow, 'platform' | 'expert' | 'symbol' | 'period' | 'deposit'> & Partial<Pick<ReportListRow, 'currency'>>

// The backtest of a variant, measured on the capital the optimizer measured it on.
export function optimizedReport(source: SourceRow | undefined, trades: readonly Trade[], splitKind: SplitKind, deposit: number): ParsedReport {
  const figures = computeListStats([...trades], deposit)
  const first = trades[0]
  const last = trades[trades.length - 1]
  return {
    ok: true,
    errors: [],
    meta: {
      platform: source?.platform === 'mt4' ? 'mt4' : 'mt5',
      broker: null,
      expert: source?.expert ?? null,
      symbol: splitKind === 'symbol' ? null : (source?.symbol ?? null),
      timeframe: source?.period ?? null,
      dateFrom: first ? utcDateText(first.openTimeMs) : null,
      dateTo: last ? utcDateText(last.closeTimeMs) : null,
      deposit,
      currency: source?.currency ?? null,
      inputs: {},
    },
    stats: {
      initial_deposit: deposit,
      total_net_profit: figures.pl,
      profit_factor: figures.pf,
      total_trades: figures.trades,
      balance_dd_max: figures.ddUsd,
      balance_dd_max_pct: figures.ddPct,
      equity_dd_max: null,
      equity_dd_max_pct: null,
    },
    deals: syntheticDeals(trades, deposit),
  }
}

export type SaveDb = Pick<ReportDb, 'createPortfolio' | 'insertReport' | 'renameReport'>

export interface SavedResult {
  kind: 'portfolio' | 'report'
  id: number
}

// Saves the variant as the run recorded it; both kinds tell the open lists about the new row.
export async function saveOptimizerResult(
  db: SaveDb,
  run: RunRecord,
  weights: readonly number[],
  name: string,
  description: string,
  reports: ReadonlyMap<number, ReportListRow>,
): Promise<SavedResult> {
  if (run.mode === 'multi') {
    const id = await db.createPortfolio(name, description, portfolioItems(weights, run.sources))
    announce('lrv-portfolios-changed')
    return { kind: 'portfolio', id }
  }
  const source = run.single === null ? undefined : reports.get(run.single)
  const capital = variantCapital(run.components, weights)
  const report = optimizedReport(source, weightedTrades(run.components, weights), run.splitKind, capital)
  const listStats = await listFiguresText(report.deals, report.meta.deposit)
  const id = await db.insertReport(report, { source: 'optimizer', listStats })
  await db.renameReport(id, name)
  announce('lrv-reports-changed')
  return { kind: 'report', id }
}
