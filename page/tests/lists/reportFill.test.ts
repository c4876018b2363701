// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { FIGURE_BATCH_MS, fillReportListStats } from '../../src/lists/reportFill'
import type { ListStats } from '../../src/stats/records'
import { storeBacktest } from '../support/portfolioFixtures'
import { openTestReportDb, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

async function fill(stats = new Map<number, ListStats>(), current?: () => boolean) {
  await fillReportListStats(await t.db.listReports(), stats, t.db, current)
  return stats
}

function stored(id: number): ListStats | null {
  const [row] = rowsOf(t, 'SELECT list_stats FROM reports WHERE id = ?', id)
  return row.list_stats === null ? null : JSON.parse(row.list_stats as string)
}

describe('the background fill of backtest figures', () => {
  it('computes the figures of each backtest over its own deposit and stores them', async () => {
    const a = await storeBacktest(t, [
      { profit: 100, day: 0 },
      { profit: -50, day: 1 },
    ])
    const b = await storeBacktest(t, [{ profit: 200, day: 1 }], 5000)
    const stats = await fill()
    expect(stats.get(a)).toMatchObject({ pl: 50, trades: 2, winRate: 50 })
    expect(stats.get(b)).toMatchObject({ pl: 200, trades: 1, winRate: 100 })
    expect([stored(a), stored(b)]).toEqual([stats.get(a), stats.get(b)])
  })

  it('keeps the figures it already has and reads no deals for them', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    t.sql.calls.length = 0
    const stats = await fill(new Map([[a, { pl: 999 } as ListStats]]))
    expect([stats.get(a)!.pl, stored(a)]).toEqual([999, null])
    expect(t.sql.calls.filter((c) => c.op === 'selectArrays' && c.query.startsWith('SELECT deal_id'))).toHaveLength(0)
  })

  it('stores nothing for a backtest whose deals cannot be read, and goes on with the next', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const b = await storeBacktest(t, [{ profit: 20, day: 0 }])
    const getDeals = t.db.getDeals
    t.db.getDeals = async (id) => {
      if (id === b) throw 'disk I/O error'
      return getDeals(id)
    }
    const stats = await fill()
    expect([stats.has(b), stored(b)]).toEqual([false, null])
    expect(stored(a)).toMatchObject({ pl: 10, trades: 1 })
  })

  it('goes no further once it is no longer current', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const b = await storeBacktest(t, [{ profit: 20, day: 0 }])
    let walked = 0
    const stats = await fill(new Map(), () => walked++ === 0)
    // newest first: b is filled, then the walk stopped
    expect([stats.has(b), stored(b) !== null, stats.has(a), stored(a)]).toEqual([true, true, false, null])
  })

  // Each figure notes how many figures had been stored when it was shown; the store of one
  // backtest's figures is under way while the next one's are computed.
  it.each([
    ['within the batch time', 0, [0, 5, 5, 5, 5]],
    ['each past the batch time', FIGURE_BATCH_MS, [0, 0, 1, 2, 3]],
  ])('shows the first figures at once and later ones together when computed %s', async (_label, step, shownAfter) => {
    for (let i = 0; i < 5; i++) await storeBacktest(t, [{ profit: 10 + i, day: 0 }])
    let storedCount = 0
    const setStats = t.db.setReportListStats
    t.db.setReportListStats = async (id, text) => {
      await setStats(id, text)
      storedCount++
    }
    const shown = new Map<number, ListStats>()
    const shownAt: number[] = []
    let now = 0
    await fillReportListStats(
      await t.db.listReports(),
      { has: (id) => shown.has(id), set: (id, f) => (shown.set(id, f), shownAt.push(storedCount)) },
      t.db,
      () => true,
      () => (now += step),
    )
    expect(shownAt).toEqual(shownAfter)
    expect(shown.size).toBe(5)
  })

  it('has one store under way at a time, and every store done when it ends', async () => {
    for (let i = 0; i < 4; i++) await storeBacktest(t, [{ profit: 10 + i, day: 0 }])
    const setStats = t.db.setReportListStats
    let inFlight = 0
    let most = 0
    t.db.setReportListStats = async (id, text) => {
      most = Math.max(most, ++inFlight)
      await new Promise((r) => setTimeout(r, 5))
      await setStats(id, text)
      inFlight--
    }
    await fillReportListStats(await t.db.listReports(), new Map(), t.db)
    expect([most, inFlight]).toEqual([1, 0])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')).toEqual([{ n: 0 }])
  })

  it('reads the next backtest\'s deals while one is measured and stored, never more than one ahead', async () => {
    const ids: number[] = []
    for (let i = 0; i < 4; i++) ids.push(await storeBacktest(t, [{ profit: 10 + i, day: 0 }]))
    const events: string[] = []
    let reading = 0
    let most = 0
    const getDeals = t.db.getDeals
    t.db.getDeals = async (id) => {
      events.push(`read ${id}`)
      most = Math.max(most, ++reading)
      await new Promise((r) => setTimeout(r, 5))
      reading--
      return getDeals(id)
    }
    const setStats = t.db.setReportListStats
    t.db.setReportListStats = async (id, text) => {
      events.push(`store ${id}`)
      await setStats(id, text)
    }
    await fillReportListStats(await t.db.listReports(), new Map(), t.db)
    // newest first
    const [d, c, b, a] = [...ids].reverse()
    expect(events).toEqual([`read ${d}`, `read ${c}`, `store ${d}`, `read ${b}`, `store ${c}`, `read ${a}`, `store ${b}`, `store ${a}`])
    expect(most).toBe(1)
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')).toEqual([{ n: 0 }])
  })

  it('shows nothing more once it is no longer current', async () => {
    for (let i = 0; i < 3; i++) await storeBacktest(t, [{ profit: 10 + i, day: 0 }])
    const shown = new Map<number, ListStats>()
    let walked = 0
    await fillReportListStats(await t.db.listReports(), shown, t.db, () => walked++ < 3, () => 0)
    // the first is shown at once, the others wait for their batch when the walk stops
    expect(shown.size).toBe(1)
  })
})
