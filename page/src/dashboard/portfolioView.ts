// The portfolio dashboard's data: the loading steps, and the values derived from the members and
// the settings.
import type { PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { runStepsInSlices, workSlices, type WorkSlices } from '../kit/workSlices'
import { utcDateText } from '../stats/calendar'
import { filterTradesSteps } from '../stats/filters'
import { monthlyTable } from '../stats/monthly'
import type { AnalysisSettings, MonthlyRow, TradeStats } from '../stats/records'
import { runSteps } from '../stats/sortSteps'
import { computeStatsSteps } from '../stats/stats'
import {
  loadMembers,
  membersDeposit,
  mergedTradesSteps,
  mixedCurrencies,
  portfolioCurrency,
  portfolioListFiguresInSlices,
  readOncePerReport,
  type MemberTrade,
  type PortfolioMember,
} from '../analysis/portfolioMembers'
import { availableValuesSteps, type AvailableValues } from './availableValues'
import { parseStoredRecon, reconSummaryOf, type EquityResult, type ReconSummary } from '../charts/storedRecon'

export type PortfolioViewDb = Pick<
  ReportDb,
  'getPortfolio' | 'listPortfolioItems' | 'listReports' | 'getDeals' | 'setPortfolioListStats'
>

export interface PortfolioView {
  portfolio: PortfolioListRow | null
  itemRows: PortfolioItemRow[]
  reports: ReportListRow[]
  members: PortfolioMember[]
  // the members' trades merged, as `mergedTrades` gives them
  merged: MemberTrade[]
  // what the merged trades offer to the analysis settings
  available: AvailableValues
  storedRecon: EquityResult | null
  reconSummary: ReconSummary | null
  // the list figures were stored anew and differ from those the list had
  figuresChanged: boolean
  // the members' account currencies where they differ: their money is not added
  mixed: string[]
  // the members' one account currency, null where none is named or they differ
  currency: string | null
}

// The list figures are refreshed from every member's trades, but only when every item could be
// read: an incomplete set would store another portfolio's figures. A failing list read fails the
// whole load. The members are built, merged and measured in slices.
export async function loadPortfolioView(
  portfolioId: number,
  db: PortfolioViewDb,
  slices: WorkSlices = workSlices(),
): Promise<PortfolioView> {
  const portfolio = await db.getPortfolio(portfolioId)
  const itemRows = (await db.listPortfolioItems()).filter((i) => i.portfolio_id === portfolioId)
  const reports = await db.listReports()
  const load = await loadMembers(itemRows, new Map(reports.map((r) => [r.id, r])), readOncePerReport(db.getDeals), slices)
  const merged = await runStepsInSlices(mergedTradesSteps(load.members), slices)
  const available = await runStepsInSlices(availableValuesSteps(merged), slices)
  let figuresChanged = false
  const mixed = mixedCurrencies(load.members.map((m) => m.currency))
  if (portfolio && load.complete && itemRows.length > 0 && mixed.length === 0) {
    const text = JSON.stringify(await portfolioListFiguresInSlices(load.members, slices, merged))
    figuresChanged = await db.setPortfolioListStats(portfolioId, text).then(
      () => text !== portfolio.list_stats,
      () => false,
    )
  }
  const storedRecon = parseStoredRecon(portfolio?.equity_recon)
  return {
    portfolio,
    itemRows,
    reports,
    members: load.members,
    merged,
    available,
    storedRecon,
    reconSummary: storedRecon && reconSummaryOf(storedRecon),
    figuresChanged,
    mixed,
    currency: portfolioCurrency(load.members.map((m) => m.currency)),
  }
}

export interface PortfolioFigures {
  filtered: MemberTrade[]
  startBalance: number
  stats: TradeStats
  plMap: Map<number, number>
  monthly: MonthlyRow[]
}

// The settings' custom balance, else the members' deposits; lot rescaling never applies.
export function portfolioFigures(merged: MemberTrade[], members: readonly PortfolioMember[], settings: AnalysisSettings): PortfolioFigures {
  return runSteps(portfolioFiguresSteps(merged, members, settings))
}

function* portfolioFiguresSteps(
  merged: MemberTrade[],
  members: readonly PortfolioMember[],
  settings: AnalysisSettings,
): Generator<void, PortfolioFigures, void> {
  const filtered = yield* filterTradesSteps(merged, settings)
  const startBalance = settings.customBalance ?? membersDeposit(members)
  const stats = yield* computeStatsSteps(filtered, startBalance, false, 0, null)
  return { filtered, startBalance, stats, plMap: stats.normPlMap, monthly: monthlyTable(stats.byMonth) }
}

// The members with the settings' filters applied to their trades, tickets and order unchanged.
export function filteredMembers(members: readonly PortfolioMember[], settings: AnalysisSettings): PortfolioMember[] {
  return runSteps(filteredMembersSteps(members, settings))
}

function* filteredMembersSteps(
  members: readonly PortfolioMember[],
  settings: AnalysisSettings,
): Generator<void, PortfolioMember[], void> {
  const shown: PortfolioMember[] = []
  for (const m of members) shown.push({ ...m, trades: yield* filterTradesSteps(m.trades, settings) })
  return shown
}

// What the dashboard shows under the settings: the figures and the filtered members.
export interface PortfolioShown {
  figures: PortfolioFigures
  members: PortfolioMember[]
}

// The figures and the filtered members in slices that give the page its turn.
export async function portfolioShownInSlices(
  merged: MemberTrade[],
  members: readonly PortfolioMember[],
  settings: AnalysisSettings,
  slices: WorkSlices,
): Promise<PortfolioShown> {
  const figures = await runStepsInSlices(portfolioFiguresSteps(merged, members, settings), slices)
  return { figures, members: await runStepsInSlices(filteredMembersSteps(members, settings), slices) }
}

// The opening date of the trade that closes first, " – ", the closing date of the one that closes last.
export function periodText(merged: readonly MemberTrade[]): string {
  if (merged.length === 0) return '—'
  return `${utcDateText(merged[0].openTimeMs)} – ${utcDateText(merged[merged.length - 1].closeTimeMs)}`
}
