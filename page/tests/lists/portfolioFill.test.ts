// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { fillPortfolioListStats, memberCounts } from '../../src/lists/portfolioFill'
import type { ListStats } from '../../src/stats/records'
import { members, storeBacktest } from '../support/portfolioFixtures'
import { openTestReportDb, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

async function fill(stats = new Map<number, ListStats>(), current?: () => boolean) {
  await fillPortfolioListStats(
    await t.db.listPortfolios(),
    await t.db.listPortfolioItems(),
    await t.db.listReports(),
    stats,
    t.db,
    current,
  )
  return stats
}

function stored(id: number): ListStats | null {
  const [row] = rowsOf(t, 'SELECT list_stats FROM portfolios WHERE id = ?', id)
  return row.list_stats === null ? null : JSON.parse(row.list_stats as string)
}

describe('the background fill of portfolio figures', () => {
  it('measures each portfolio as one account: multiplied trades, divided deposits, and stores the figures', async () => {
    const a = await storeBacktest(t, [
      { profit: 100, day: 0, comment: 'grid' },
      { profit: -50, day: 1, comment: null },
      { profit: 30, day: 2, comment: 'grid' },
    ])
    const b = await storeBacktest(t, [{ profit: 200, day: 1 }], 5000)
    const mixed = await t.db.createPortfolio('Mixed', null, members([a, { multiplier: 2, filterKind: 'comment', filterValue: 'grid' }], a, [b, { multiplier: 0.5 }]))
    const stats = await fill()
    // trades: a·grid ×2 (200, 60), a whole (100, -50, 30), b ×0.5 (100); deposit 10000×2÷2 + 10000 + 2500
    expect(stats.get(mixed)).toMatchObject({ pl: 440, trades: 6, winRate: 83.33 })
    expect(stored(mixed)).toEqual(stats.get(mixed))
  })

  it('keeps no figures for a portfolio without members and keeps figures it already has', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const empty = await t.db.createPortfolio('Empty', null, [])
    const known = await t.db.createPortfolio('Known', null, members(a))
    const stats = await fill(new Map([[known, { pl: 999 } as ListStats]]))
    expect([stats.has(empty), stored(empty), stats.get(known)!.pl, stored(known)]).toEqual([false, null, 999, null])
  })

  it('stores nothing for a portfolio whose deals cannot all be read, and goes on with the next', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const b = await storeBacktest(t, [{ profit: 20, day: 0 }])
    const partial = await t.db.createPortfolio('Partial', null, members(a, b))
    const whole = await t.db.createPortfolio('Whole', null, members(a))
    const getDeals = t.db.getDeals
    t.db.getDeals = async (id) => {
      if (id === b) throw 'disk I/O error'
      return getDeals(id)
    }
    const stats = await fill()
    expect([stats.has(partial), stored(partial)]).toEqual([false, null])
    expect(stored(whole)).toMatchObject({ pl: 10, trades: 1 })
  })

  it('reads a backtest once per portfolio however many of its members refer to it', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0, symbol: 'EURUSD' }, { profit: 5, day: 1, symbol: 'XAUUSD' }])
    await t.db.createPortfolio('Split', null, members([a, { filterKind: 'symbol', filterValue: 'EURUSD' }], [a, { filterKind: 'symbol', filterValue: 'XAUUSD' }], a))
    t.sql.calls.length = 0
    await fill()
    expect(t.sql.calls.filter((c) => c.op === 'selectArrays' && c.query.startsWith('SELECT deal_id'))).toHaveLength(1)
  })

  it('counts a deleted backtest with deposit 0 and no trades once the deletion has cleared the stored figures', async () => {
    const a = await storeBacktest(t, [{ profit: 100, day: 0 }])
    const b = await storeBacktest(t, [{ profit: -40, day: 1 }])
    const p = await t.db.createPortfolio('P', null, members(a, b))
    await fill()
    expect(stored(p)).toMatchObject({ pl: 60, trades: 2 })
    await t.db.deleteReports([b])
    expect(stored(p)).toBeNull()
    await fill()
    expect(stored(p)).toMatchObject({ pl: 100, trades: 1 })
  })

  it('stores nothing more once the lists it walks are no longer current', async () => {
    const a = await storeBacktest(t, [{ profit: 100, day: 0 }])
    const first = await t.db.createPortfolio('First', null, members(a))
    const second = await t.db.createPortfolio('Second', null, members(a))
    let walked = 0
    const stats = await fill(new Map(), () => walked++ === 0)
    // newest first: Second is filled, then the lists went stale
    expect([stats.has(second), stored(second) !== null, stats.has(first), stored(first)]).toEqual([true, true, false, null])
  })
})

describe('the member counts of portfolios', () => {
  it('counts each member of each portfolio, a backtest used twice twice, and has no entry for an empty portfolio', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const b = await storeBacktest(t, [{ profit: 20, day: 0 }])
    const two = await t.db.createPortfolio('Two', null, members(a, b))
    const twice = await t.db.createPortfolio('Twice', null, members(a, a, b))
    const empty = await t.db.createPortfolio('Empty', null, [])
    const counts = memberCounts(await t.db.listPortfolioItems())
    expect([counts.get(two), counts.get(twice), counts.has(empty)]).toEqual([2, 3, false])
  })
})
