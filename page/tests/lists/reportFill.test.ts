// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { ReportListRow } from '../../src/db/dbRecords'
import { FIGURE_BATCH_MS, FILL_GROUP, FILL_GROUP_DEALS, fillReportListStats, READS_AHEAD } from '../../src/lists/reportFill'
import { listStatsInSlices } from '../../src/stats/listStatsInSlices'
import { workSlices } from '../../src/kit/workSlices'
import type { ListStats } from '../../src/stats/records'
import { storeBacktest } from '../support/portfolioFixtures'
import { openTestReportDb, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

// The listed backtests; `apart` lists each with a group's worth of deals, so that each is read alone.
async function listed(apart = false): Promise<ReportListRow[]> {
  const rows = await t.db.listReports()
  return apart ? rows.map((r) => ({ ...r, deals: FILL_GROUP_DEALS })) : rows
}

async function fill(stats = new Map<number, ListStats>(), current?: () => boolean, apart = false) {
  await fillReportListStats(await listed(apart), stats, t.db, current)
  return stats
}

const dealReads = () => t.sql.calls.filter((c) => c.op === 'selectArrays' && c.query.startsWith('SELECT deal_id'))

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
    expect(dealReads()).toHaveLength(0)
  })

  // Backtests that fit a group's deals all told are read in one call and stored in one batch, as
  // many as a group takes; the figures are those each backtest's own deals give.
  it.each([
    ['fit one group', [3, 1, 2], [3]],
    ['pass a group\'s deals all told', [FILL_GROUP_DEALS, 1, 2], [1, 2]],
    ['are more than a group', Array(FILL_GROUP + 2).fill(1), [FILL_GROUP, 2]],
  ])('reads and stores backtests that %s in groups', async (_label, counts, groups) => {
    for (let i = 0; i < counts.length; i++) await storeBacktest(t, [{ profit: 10 + i, day: 0 }, { profit: -3, day: 1 }])
    // the deal counts the list gives, in its order
    const rows = (await t.db.listReports()).map((r, i) => ({ ...r, deals: counts[i]! }))
    t.sql.calls.length = 0
    const stats = new Map<number, ListStats>()
    await fillReportListStats(rows, stats, t.db)
    const batches = t.sql.calls.filter((c) => c.op === 'batch')
    expect([dealReads().length, batches.map((c) => c.op === 'batch' && c.statements.length)]).toEqual([groups.length, groups])
    for (const r of rows) {
      const own = await listStatsInSlices(await t.db.getDeals(r.id), r.deposit ?? 0, workSlices())
      expect([stats.get(r.id), stored(r.id)]).toEqual([own, own])
    }
  })

  it.each([
    ['read together', false],
    ['read apart', true],
  ])('stores nothing for a backtest whose deals cannot be read, and goes on with the others (%s)', async (_label, apart) => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const b = await storeBacktest(t, [{ profit: 20, day: 0 }])
    const c = await storeBacktest(t, [{ profit: 30, day: 0 }])
    const getDealsOfReports = t.db.getDealsOfReports
    t.db.getDealsOfReports = async (ids) => {
      if (ids.includes(b)) throw 'disk I/O error'
      return getDealsOfReports(ids)
    }
    const stats = await fill(new Map(), undefined, apart)
    expect([stats.has(b), stored(b)]).toEqual([false, null])
    expect([stored(a), stored(c)]).toMatchObject([
      { pl: 10, trades: 1 },
      { pl: 30, trades: 1 },
    ])
  })

  it('goes no further once it is no longer current', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }])
    const b = await storeBacktest(t, [{ profit: 20, day: 0 }])
    let walked = 0
    const stats = await fill(new Map(), () => walked++ === 0, true)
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
    const setStats = t.db.setReportsListStats
    t.db.setReportsListStats = async (figures) => {
      await setStats(figures)
      storedCount += figures.length
    }
    const shown = new Map<number, ListStats>()
    const shownAt: number[] = []
    let now = 0
    await fillReportListStats(
      await listed(true),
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
    const setStats = t.db.setReportsListStats
    let inFlight = 0
    let most = 0
    t.db.setReportsListStats = async (figures) => {
      most = Math.max(most, ++inFlight)
      await new Promise((r) => setTimeout(r, 5))
      await setStats(figures)
      inFlight--
    }
    await fillReportListStats(await listed(true), new Map(), t.db)
    expect([most, inFlight]).toEqual([1, 0])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')).toEqual([{ n: 0 }])
  })

  it('reads the next groups\' deals while one is measured and stored, never more than two ahead', async () => {
    const ids: number[] = []
    for (let i = 0; i < 4; i++) ids.push(await storeBacktest(t, [{ profit: 10 + i, day: 0 }]))
    const events: string[] = []
    let reading = 0
    let most = 0
    const getDealsOfReports = t.db.getDealsOfReports
    t.db.getDealsOfReports = async (ids) => {
      events.push(`read ${ids}`)
      most = Math.max(most, ++reading)
      await new Promise((r) => setTimeout(r, 5))
      reading--
      return getDealsOfReports(ids)
    }
    const setStats = t.db.setReportsListStats
    t.db.setReportsListStats = async (figures) => {
      events.push(`store ${figures.map((f) => f.id)}`)
      await setStats(figures)
    }
    await fillReportListStats(await listed(true), new Map(), t.db)
    // newest first
    const [d, c, b, a] = [...ids].reverse()
    expect(events).toEqual([`read ${d}`, `read ${c}`, `read ${b}`, `store ${d}`, `read ${a}`, `store ${c}`, `store ${b}`, `store ${a}`])
    expect(most).toBe(READS_AHEAD)
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')).toEqual([{ n: 0 }])
  })

  it('shows nothing more once it is no longer current', async () => {
    for (let i = 0; i < 3; i++) await storeBacktest(t, [{ profit: 10 + i, day: 0 }])
    const shown = new Map<number, ListStats>()
    let walked = 0
    await fillReportListStats(await listed(true), shown, t.db, () => walked++ < 3, () => 0)
    // the first is shown at once, the others wait for their batch when the walk stops
    expect(shown.size).toBe(1)
  })
})
