// Backtests with known trades and portfolios of them, stored in a test database.
import type { PortfolioItemInput } from '../../src/db/dbRecords'
import type { Deal } from '../../src/stats/records'
import { parsedReport, type TestReportDb } from './storedReports'

export interface PlannedTrade {
  profit: number
  symbol?: string
  comment?: string | null
  // whole days after 2024-01-01 for the open; the close is two hours later
  day: number
}

const START = Date.UTC(2024, 0, 1, 8)
const HOUR = 3600000

export function dealsOf(trades: PlannedTrade[]): Deal[] {
  const deals: Deal[] = []
  trades.forEach((t, i) => {
    const open = START + t.day * 24 * HOUR
    const base = { symbol: t.symbol ?? 'EURUSD', volume: 0.1, price: 1.1, commission: 0, swap: 0, balance: 0 }
    deals.push({ ...base, seq: 2 * i, dealId: 100 + 2 * i, orderId: 100 + 2 * i, timeMs: open, type: 'buy', direction: 'in', profit: 0, comment: t.comment ?? null })
    deals.push({ ...base, seq: 2 * i + 1, dealId: 101 + 2 * i, orderId: 101 + 2 * i, timeMs: open + 2 * HOUR, type: 'sell', direction: 'out', profit: t.profit, comment: 'close' })
  })
  return deals
}

export async function storeBacktest(
  t: TestReportDb,
  trades: PlannedTrade[],
  deposit = 10000,
  expert = 'Synth',
  source = 'import-mt5',
): Promise<number> {
  const report = parsedReport(dealsOf(trades))
  report.meta = { ...report.meta, deposit, expert }
  const id = await t.db.insertReport(report, { name: expert, source })
  // distinct creation times, newest last
  await new Promise((r) => setTimeout(r, 2))
  return id
}

export function members(...reports: (number | [number, Partial<PortfolioItemInput>])[]): PortfolioItemInput[] {
  return reports.map((r, i) => {
    const [reportId, fields] = Array.isArray(r) ? r : [r, {}]
    return { reportId, multiplier: 1, sortOrder: i, ...fields }
  })
}
