// The trades of a report account for its whole result: their net sums to the report's last
// balance less its deposit, to the cent.
import { describe, expect, it } from 'vitest'
import { buildComponentUpload } from '../../src/cloud/componentUpload'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import { itemTrades } from '../../src/analysis/portfolioMembers'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import { round2 } from '../../src/stats/rounding'
import { largeMt5Report } from '../fixtures/largeMt5Report'
import { readFixture } from '../fixtures/readFixture'
import { storedReportRow } from '../support/storedReports'

const reports: [string, () => string][] = [
  ['mt5-en.html', () => readFixture('mt5-en.html')],
  ['mt5-settings-en.html', () => readFixture('mt5-settings-en.html')],
  ['mt5-reversal-en.html', () => readFixture('mt5-reversal-en.html')],
  ['mt5-closeby-en.html', () => readFixture('mt5-closeby-en.html')],
  ['mt5-hedging-en.html', () => readFixture('mt5-hedging-en.html')],
  ['a generated report of 501 deals', () => largeMt5Report(501)],
]

describe('trades against the report balance', () => {
  it.each(reports)('%s', (_name, text) => {
    const report = parseMt5Report(text())
    expect(report.deals.length).toBeGreaterThan(1)
    const last = report.deals[report.deals.length - 1]
    const net = last.balance - (report.meta.deposit ?? 0)
    expect(round2(pairDeals(report.deals).reduce((s, t) => s + t.profit, 0))).toBe(round2(net))
  })

  it('reads the reversal report as six trades ending at its balance', () => {
    const report = parseMt5Report(readFixture('mt5-reversal-en.html'))
    const trades = pairDeals(report.deals)
    expect(trades.map((t) => [t.ticket, t.type, t.volume, round2(t.profit)])).toEqual([
      [2, 'buy', 0.04, 7.3],
      [4, 'buy', 0.06, 16.8],
      [5, 'sell', 0.05, 9.75],
      [6, 'sell', 0.05, -10.45],
      [7, 'sell', 0.1, -14],
      [8, 'buy', 0.2, 23.4],
    ])
    expect(report.meta.deposit).toBe(1000)
    expect(report.deals[report.deals.length - 1].balance).toBe(1032.8)
  })
})

describe('the reversal report in every user of its trades', () => {
  const report = parseMt5Report(readFixture('mt5-reversal-en.html'))
  const stored = storedReportRow({
    expert: report.meta.expert,
    symbol: report.meta.symbol,
    period: null,
    deposit: report.meta.deposit,
    date_from: null,
    date_to: null,
  })
  const item: PortfolioItemRow = { portfolio_id: 1, report_id: 1, multiplier: 1, sort_order: 0, filter_kind: 'symbol', filter_value: 'EURUSD' }

  it('the list figures, a portfolio member and a cloud component all end at the balance', async () => {
    const trades = pairDeals(report.deals)
    expect(computeListStats(trades, 1000).pl).toBe(32.8)
    expect(round2(itemTrades(trades, item).reduce((s, t) => s + t.profit, 0))).toBe(32.8)
    const upload = await buildComponentUpload(stored, report.deals, item, 1)
    expect(upload.results.total_net_profit).toBe(32.8)
    expect(upload.results.total_trades).toBe(6)
    expect(upload.deals[upload.deals.length - 1].balance).toBe(1032.8)
    expect(upload.deals).toHaveLength(9)
  })
})
