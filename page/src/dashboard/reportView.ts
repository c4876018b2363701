// The backtest dashboard's data: the loading steps, and the values derived from what they read.
import type { ReportDb } from '../db/reportDb'
import type { StoredReport } from '../db/dbRecords'
import { readWholeReport } from '../db/wholeReport'
import { formatSymbolsShort } from '../kit/symbolLists'
import { runStepsInSlices, workSlices, type WorkSlices } from '../kit/workSlices'
import { defaultAnalysisSettings, normalizeSettings } from '../stats/analysisSettings'
import { filterTradesSteps } from '../stats/filters'
import { monthlyTable } from '../stats/monthly'
import { pairDealsInSlices } from '../stats/pairingInSlices'
import type { AnalysisSettings, MonthlyRow, Trade, TradeStats } from '../stats/records'
import { runSteps } from '../stats/sortSteps'
import { computeStatsSteps } from '../stats/stats'
import { availableValuesSteps, cutToAvailable, type AvailableValues } from './availableValues'
import { parseStoredRecon, reconSummaryOf, type EquityResult, type ReconSummary } from '../charts/storedRecon'

export type ReportViewDb = Pick<ReportDb, 'getReport' | 'getDeals' | 'getAnalysisSettings'>

export interface ReportView {
  report: StoredReport | null
  trades: Trade[]
  settings: AnalysisSettings
  available: AvailableValues
  storedRecon: EquityResult | null
  reconSummary: ReconSummary | null
}

// Each step waits for the one before; a failing step fails the whole load, as does a backtest that
// is gone. The deals are paired and measured in slices, so a long backtest never holds the page.
export async function loadReportView(
  reportId: number,
  db: ReportViewDb,
  slices: WorkSlices = workSlices(),
): Promise<ReportView> {
  const view: ReportView = {
    report: null,
    trades: [],
    settings: defaultAnalysisSettings(),
    available: { symbols: [], comments: [], days: [] },
    storedRecon: null,
    reconSummary: null,
  }
  const whole = await readWholeReport(db, reportId)
  view.report = whole.report
  view.trades = await pairDealsInSlices(whole.deals, slices)
  view.available = await runStepsInSlices(availableValuesSteps(view.trades), slices)
  const stored = await db.getAnalysisSettings(reportId)
  if (stored) view.settings = cutToAvailable(normalizeSettings(stored), view.available)
  view.storedRecon = parseStoredRecon(view.report.equity_recon)
  view.reconSummary = view.storedRecon && reconSummaryOf(view.storedRecon)
  return view
}

type Named = Pick<StoredReport, 'name' | 'expert'>

export function reportTitle(report: Named | null, reportId: number): string {
  return report?.name || report?.expert || `#${reportId}`
}

// The text the rename field starts with.
export function renameText(report: Named | null): string {
  return report?.name || report?.expert || ''
}

export function reportDeposit(report: Pick<StoredReport, 'deposit'> | null): number {
  return report?.deposit ?? 0
}

export function startBalance(report: Pick<StoredReport, 'deposit'> | null, settings: AnalysisSettings): number {
  return settings.customBalance ?? reportDeposit(report)
}

type Described = Pick<StoredReport, 'expert' | 'symbol' | 'period' | 'date_from' | 'date_to' | 'broker_server'>

// expert · symbols · period · from – to · server; the symbols part in its short form.
export function descriptionParts(report: Described) {
  return {
    expert: report.expert ?? '',
    symbols: formatSymbolsShort(report.symbol),
    rest: ` · ${report.period ?? ''} · ${report.date_from ?? ''} – ${report.date_to ?? ''} · ${report.broker_server ?? ''}`,
  }
}

export function descriptionLine(report: Described): string {
  const p = descriptionParts(report)
  return `${p.expert} · ${p.symbols}${p.rest}`
}

export interface DashboardFigures {
  filtered: Trade[]
  stats: TradeStats
  plMap: Map<number, number>
  monthly: MonthlyRow[]
}

export function dashboardFigures(
  trades: Trade[],
  settings: AnalysisSettings,
  report: Pick<StoredReport, 'deposit'> | null,
): DashboardFigures {
  return runSteps(dashboardFiguresSteps(trades, settings, report))
}

// The same figures in slices that give the page its turn.
export function dashboardFiguresInSlices(
  trades: Trade[],
  settings: AnalysisSettings,
  report: Pick<StoredReport, 'deposit'> | null,
  slices: WorkSlices,
): Promise<DashboardFigures> {
  return runStepsInSlices(dashboardFiguresSteps(trades, settings, report), slices)
}

function* dashboardFiguresSteps(
  trades: Trade[],
  settings: AnalysisSettings,
  report: Pick<StoredReport, 'deposit'> | null,
): Generator<void, DashboardFigures, void> {
  const filtered = yield* filterTradesSteps(trades, settings)
  const stats = yield* computeStatsSteps(
    filtered,
    startBalance(report, settings),
    settings.lotNormalize,
    reportDeposit(report),
    settings.defaultLot,
  )
  return { filtered, stats, plMap: stats.normPlMap, monthly: monthlyTable(stats.byMonth) }
}
