// One cost rule in every place that sums a backtest's results: each deal's commission and swap
// count once, for a deal that is both legs of its trade as for any other.
import { describe, expect, it } from 'vitest'
import { buildComponentUpload } from '../../src/cloud/componentUpload'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import { itemTrades } from '../../src/analysis/portfolioMembers'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import { round2 } from '../../src/stats/rounding'
import { deal } from '../fixtures/tradeFactory'
import { storedReportRow } from '../support/storedReports'

const DEPOSIT = 10000

// A deposit, a buy reversed by an in/out sell, the short it opened closed, and a lone out deal.
const deals = [
  deal({ dealId: 1, timeMs: 1000, type: 'balance', direction: '', symbol: null, profit: DEPOSIT }),
  deal({ dealId: 2, timeMs: 2000, type: 'buy', direction: 'in', commission: -1, comment: 'A' }),
  deal({ dealId: 3, timeMs: 3000, type: 'sell', direction: 'in/out', volume: 2, commission: -1, swap: -0.5, profit: 20, comment: 'A' }),
  deal({ dealId: 4, timeMs: 4000, type: 'buy', direction: 'out', commission: -2, swap: -1, profit: 30, comment: 'A' }),
  deal({ dealId: 5, timeMs: 5000, type: 'buy', direction: 'out', commission: -1.5, swap: -0.5, profit: -10, comment: 'A' }),
]
// (20 - 1 - 1 - 0.5) + (30 - 2 - 1) + (-10 - 1.5 - 0.5)
const NET = 32.5
const COSTS = { commission: -5.5, swap: -2 }

const report = storedReportRow({ deposit: DEPOSIT })

function member(kind: 'comment' | 'symbol', value: string): PortfolioItemRow {
  return { portfolio_id: 1, report_id: 1, multiplier: 1, sort_order: 0, filter_kind: kind, filter_value: value }
}

describe('costs of a deal', () => {
  it('count once in the trades, the list figures, a member and its cloud component', async () => {
    const trades = pairDeals(deals)
    const sum = (pick: (t: (typeof trades)[number]) => number) => round2(trades.reduce((s, t) => s + pick(t), 0))
    expect([sum((t) => t.profit), sum((t) => t.commission), sum((t) => t.swap)]).toEqual([NET, COSTS.commission, COSTS.swap])
    expect(computeListStats(trades, DEPOSIT).pl).toBe(NET)
    for (const item of [member('comment', 'A'), member('symbol', 'EURUSD')]) {
      expect(round2(itemTrades(trades, item).reduce((s, t) => s + t.profit, 0))).toBe(NET)
      const upload = await buildComponentUpload(report, deals, item, 1)
      expect(upload.results.total_net_profit).toBe(NET)
      expect(upload.results.gross_profit).toBe(round2(17.5 + 27))
      expect(upload.results.gross_loss).toBe(-12)
      expect(upload.deals[upload.deals.length - 1].balance).toBe(DEPOSIT + NET)
      expect(upload.deals.map((d) => d.deal_num)).toEqual([1, 2, 3, 4, 5])
    }
  })
})
