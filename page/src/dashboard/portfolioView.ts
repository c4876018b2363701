// The portfolio dashboard's data: the loading steps, and the values derived from the members and
// the settings.
import type { PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { utcDateText } from '../stats/calendar'
import { filterTrades } from '../stats/filters'
import { monthlyTable } from '../stats/monthly'
import type { AnalysisSettings, MonthlyRow, TradeStats } from '../stats/records'
import { computeStats } from '../stats/stats'
import {
  loadMembers,
  membersDeposit,
  mergedTrades,
  portfolioListFigures,
  readOncePerReport,
  type MemberTrade,
  type PortfolioMember,
} from '../analysis/portfolioMembers'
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
  storedRecon: EquityResult | null
  reconSummary: ReconSummary | null
  // the list figures were stored anew and differ from those the list had
  figuresChanged: boolean
}

// The list figures are refreshed from every member's trades, but only when every item could be
// read: an incomplete set would store another portfolio's figures. A failing list read fails the
// whole load.
export async function loadPortfolioView(portfolioId: number, db: PortfolioViewDb): Promise<PortfolioView> {
  const portfolio = await db.getPortfolio(portfolioId)
  const itemRows = (await db.listPortfolioItems()).filter((i) => i.portfolio_id === portfolioId)
  const reports = await db.listReports()
  const load = await loadMembers(itemRows, new Map(reports.map((r) => [r.id, r])), readOncePerReport(db.getDeals))
  const merged = mergedTrades(load.members)
  let figuresChanged = false
  if (portfolio && load.complete && itemRows.length > 0) {
    const text = JSON.stringify(portfolioListFigures(load.members, merged))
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
    storedRecon,
    reconSummary: storedRecon && reconSummaryOf(storedRecon),
    figuresChanged,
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
  const filtered = filterTrades(merged, settings)
  const startBalance = settings.customBalance ?? membersDeposit(members)
  const stats = computeStats(filtered, startBalance, false, 0, null)
  return { filtered, startBalance, stats, plMap: stats.normPlMap, monthly: monthlyTable(stats.byMonth) }
}

// The members with the settings' filters applied to their trades, tickets and order unchanged.
export function filteredMembers(members: readonly PortfolioMember[], settings: AnalysisSettings): PortfolioMember[] {
  return members.map((m) => ({ ...m, trades: filterTrades(m.trades, settings) }))
}

// The opening date of the trade that closes first, " – ", the closing date of the one that closes last.
export function periodText(merged: readonly MemberTrade[]): string {
  if (merged.length === 0) return '—'
  return `${utcDateText(merged[0].openTimeMs)} – ${utcDateText(merged[merged.length - 1].closeTimeMs)}`
}
