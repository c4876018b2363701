// The list figures of portfolios that have none, computed one portfolio at a time and stored; the
// members of a portfolio and their counts.
import type { PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import { loadMembers, mixedCurrencies, portfolioListFiguresInSlices, readOncePerReport } from '../analysis/portfolioMembers'
import { workSlices } from '../kit/workSlices'
import type { ListStats } from '../stats/records'

export type PortfolioFillDb = Pick<ReportDb, 'getDeals' | 'setPortfolioListStats'>

export function itemsOf(items: readonly PortfolioItemRow[], portfolioId: number): PortfolioItemRow[] {
  return items.filter((i) => i.portfolio_id === portfolioId)
}

// The number of members of each portfolio that has any.
export function memberCounts(items: readonly PortfolioItemRow[]): Map<number, number> {
  const counts = new Map<number, number>()
  for (const i of items) counts.set(i.portfolio_id, (counts.get(i.portfolio_id) ?? 0) + 1)
  return counts
}

// A portfolio without members keeps no figures; one whose deals cannot all be read, or whose
// figures cannot be stored, is tried again at a later fill. Once the lists walked are no longer
// `current` (a refresh came, a portfolio may have new members) the walk stores nothing more.
export async function fillPortfolioListStats(
  portfolios: readonly PortfolioListRow[],
  items: readonly PortfolioItemRow[],
  reports: readonly ReportListRow[],
  stats: Map<number, ListStats>,
  db: PortfolioFillDb,
  current: () => boolean = () => true,
): Promise<void> {
  const byId = new Map(reports.map((r) => [r.id, r]))
  for (const p of [...portfolios]) {
    const members = itemsOf(items, p.id)
    if (stats.has(p.id) || members.length === 0) continue
    // money of different currencies has no figures to store
    if (mixedCurrencies(members.map((i) => byId.get(i.report_id)?.currency)).length > 0) continue
    try {
      const slices = workSlices()
      const load = await loadMembers(members, byId, readOncePerReport(db.getDeals), slices)
      if (!current()) return
      if (!load.complete) continue
      const figures = await portfolioListFiguresInSlices(load.members, slices)
      if (figures === null) continue
      stats.set(p.id, figures)
      await db.setPortfolioListStats(p.id, JSON.stringify(figures))
    } catch {
      // left for a later fill
    }
  }
}
