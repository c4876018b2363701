// A backtest read whole: its row and all its deals, or the failure that says it is gone.
import type { StoredReport } from './dbRecords'
import type { ReportDb } from './reportDb'
import type { Deal } from '../stats/records'

export function reportGone(id: number): Error {
  return new Error(`Report #${id} not found`)
}

// Its row is read again after the deals, which come in several reads: a backtest deleted (and its id
// taken again) by another page before or while they were read is gone, never a row without deals.
export async function readWholeReport(
  db: Pick<ReportDb, 'getReport' | 'getDeals'>,
  id: number,
): Promise<{ report: StoredReport; deals: Deal[] }> {
  const report = await db.getReport(id)
  if (!report) throw reportGone(id)
  const deals = await db.getDeals(id)
  const after = await db.getReport(id)
  if (!after || after.created_at !== report.created_at) throw reportGone(id)
  return { report, deals }
}
