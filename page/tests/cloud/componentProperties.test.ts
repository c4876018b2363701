// The comment and symbol components of generated histories: they add up to the whole backtest,
// and each component's uploaded deals, imported again, add up to its own results.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { itemTrades } from '../../src/analysis/portfolioMembers'
import { cloudBacktestToParsed } from '../../src/cloud/backtestImport'
import { buildComponentUpload } from '../../src/cloud/componentUpload'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import { pairDeals } from '../../src/stats/pairing'
import type { Trade } from '../../src/stats/records'
import { DEPOSIT, histories, inCents } from '../fixtures/dealHistory'
import { storedReportRow } from '../support/storedReports'

const RUNS = { seed: 52_2026, numRuns: 150 }

const report = storedReportRow({ symbol: null, deposit: DEPOSIT, date_to: '2024-12-31' })

type Kind = 'comment' | 'symbol'

function members(trades: Trade[], kind: Kind): PortfolioItemRow[] {
  const values = new Set(trades.map((t) => (kind === 'comment' ? (t.commentOpen ?? '') : t.symbol)))
  return [...values].map((v) => ({ portfolio_id: 1, report_id: 1, multiplier: 1, sort_order: 0, filter_kind: kind, filter_value: v }))
}

const netOf = (trades: Trade[]) => trades.reduce((s, t) => s + inCents(t.profit), 0)

describe.each<Kind>(['comment', 'symbol'])('the %s components of generated histories', (kind) => {
  it('add up to the whole backtest, as members and as uploads', async () => {
    await fc.assert(
      fc.asyncProperty(histories, async (h) => {
        const trades = pairDeals(h.deals)
        const items = members(trades, kind)
        expect(items.reduce((s, item) => s + netOf(itemTrades(trades, item)), 0)).toBe(netOf(trades))
        expect(items.reduce((s, item) => s + itemTrades(trades, item).length, 0)).toBe(trades.length)
        const uploads = (await Promise.all(items.map((item) => buildComponentUpload(report, h.deals, item, 1)))).map((u) => u.results)
        expect(uploads.reduce((s, r) => s + inCents(r.total_net_profit as number), 0)).toBe(netOf(trades))
        expect(uploads.reduce((s, r) => s + (r.total_trades as number), 0)).toBe(trades.length)
      }),
      RUNS,
    )
  })

  it('upload deals that add up to their own results, and pair into the same trades when imported again', async () => {
    await fc.assert(
      fc.asyncProperty(histories, async (h) => {
        const trades = pairDeals(h.deals)
        for (const item of members(trades, kind)) {
          const upload = await buildComponentUpload(report, h.deals, item, 1)
          const { results, deals } = upload
          const own = itemTrades(trades, item)
          expect(inCents(deals[deals.length - 1].balance) - inCents(DEPOSIT)).toBe(inCents(results.total_net_profit as number))
          expect([results.total_trades, results.total_deals]).toEqual([own.length, deals.length])
          const again = pairDeals(cloudBacktestToParsed({ cloud_id: 1, ...upload }).deals)
          const shape = (t: Trade) => [t.type, t.openTimeMs, t.closeTimeMs, Math.round(t.volume * 100), inCents(t.profit)]
          expect(again.map(shape)).toEqual(own.map(shape))
        }
      }),
      RUNS,
    )
  })
})
