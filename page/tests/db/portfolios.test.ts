// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { PortfolioItemInput } from '../../src/db/dbRecords'
import { createReportDb } from '../../src/db/reportDb'
import { openTestReportDb, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

const items: PortfolioItemInput[] = [
  { reportId: 3, multiplier: 0.5, sortOrder: 0 },
  { reportId: 1, multiplier: 2, sortOrder: 1, filterKind: 'symbol', filterValue: 'EURUSD' },
  { reportId: 2, multiplier: 1, sortOrder: 2, filterKind: 'comment', filterValue: 'grid' },
]

function itemsOf(portfolioId: number): Record<string, unknown>[] {
  return rowsOf(t, 'SELECT * FROM portfolio_items WHERE portfolio_id = ? ORDER BY id', portfolioId)
}

function snapshot(): unknown {
  return [rowsOf(t, 'SELECT * FROM portfolios ORDER BY id'), rowsOf(t, 'SELECT * FROM portfolio_items ORDER BY id')]
}

describe('creating portfolios', () => {
  it('stores the portfolio and one item per member in the list order, absent filters as NULL', async () => {
    const before = Date.now()
    const id = await t.db.createPortfolio('Blend', 'three strategies', items)
    expect(id).toBe(1)
    const [row] = rowsOf(t, 'SELECT * FROM portfolios')
    expect(row).toMatchObject({ id, name: 'Blend', description: 'three strategies', list_stats: null, group_id: null })
    expect(row.created_at).toBeGreaterThanOrEqual(before)
    expect(itemsOf(id).map(({ id: _id, ...rest }) => rest)).toEqual([
      { portfolio_id: id, report_id: 3, multiplier: 0.5, sort_order: 0, filter_kind: null, filter_value: null },
      { portfolio_id: id, report_id: 1, multiplier: 2, sort_order: 1, filter_kind: 'symbol', filter_value: 'EURUSD' },
      { portfolio_id: id, report_id: 2, multiplier: 1, sort_order: 2, filter_kind: 'comment', filter_value: 'grid' },
    ])
    const batch = t.sql.calls.find((c) => c.op === 'batch')
    expect(batch && batch.op === 'batch' && batch.statements.map((s) => s.query.split(' (')[0])).toEqual([
      'INSERT INTO portfolios',
      'INSERT INTO portfolio_items',
      'INSERT INTO portfolio_items',
      'INSERT INTO portfolio_items',
    ])
    expect(await t.db.createPortfolio('Second', null, [])).toBe(2)
  })

  it('stores nothing when one member cannot be stored', async () => {
    await t.db.createPortfolio('Existing', null, items.slice(0, 1))
    const before = snapshot()
    const bad = [items[0], { ...items[1], multiplier: Number.NaN }, items[2]]
    await expect(t.db.createPortfolio('Broken', null, bad)).rejects.toBe(
      'NOT NULL constraint failed: portfolio_items.multiplier',
    )
    expect(snapshot()).toEqual(before)
  })
})

describe('listing portfolios', () => {
  // The lists draw no curve: a library whose portfolios hold long curves lists them as fast as one
  // without; the one portfolio's row carries its curve.
  it('leaves the stored curves out of the list and gives the one portfolio its curve', async () => {
    const report = await t.db.insertReport(parsedReport())
    const kept = await t.db.createPortfolio('Kept', 'd', [{ reportId: report, multiplier: 2, sortOrder: 0 }])
    const bare = await t.db.createPortfolio('Bare', null, [])
    await t.db.setPortfolioListStats(kept, '{"pl":9}')
    await t.db.setPortfolioEquityRecon(kept, '{"bars":1}')
    const listed = await t.db.listPortfolios()
    expect(listed.map((p) => 'equity_recon' in p)).toEqual([false, false])
    const [listedKept] = listed.filter((p) => p.id === kept)
    expect(await t.db.getPortfolio(kept)).toEqual({ ...listedKept, equity_recon: '{"bars":1}' })
    expect(await t.db.getPortfolio(bare)).toMatchObject({ id: bare, name: 'Bare', items: 0, equity_recon: null })
    expect(await t.db.getPortfolio(404)).toBeNull()
  })

  it('lists newest first with group name and item count, counting items of deleted backtests', async () => {
    // the deleted backtest takes the portfolio's figures and curve with it
    const report = await t.db.insertReport(parsedReport())
    const empty = await t.db.createPortfolio('Empty', null, [])
    const full = await t.db.createPortfolio('Full', 'd', [
      { reportId: report, multiplier: 1, sortOrder: 0 },
      { reportId: 999, multiplier: 1, sortOrder: 1 },
    ])
    t.sql.connection().prepare('UPDATE portfolios SET created_at = id * 1000').run()
    await t.db.setPortfolioListStats(full, '{"pl":9}')
    await t.db.setPortfolioEquityRecon(full, '{"bars":1}')
    await t.db.deleteReport(report)
    expect(await t.db.listPortfolios()).toEqual([
      {
        id: full,
        name: 'Full',
        description: 'd',
        created_at: 2000,
        group_id: null,
        group_name: null,
        list_stats: null,
        cloud_id: null,
        items: 2,
      },
      {
        id: empty,
        name: 'Empty',
        description: null,
        created_at: 1000,
        group_id: null,
        group_name: null,
        list_stats: null,
        cloud_id: null,
        items: 0,
      },
    ])
  })

  it('lists the items of every portfolio by portfolio, then sort order', async () => {
    const a = await t.db.createPortfolio('A', null, [
      { reportId: 5, multiplier: 1, sortOrder: 2 },
      { reportId: 6, multiplier: 1.5, sortOrder: 0 },
    ])
    const b = await t.db.createPortfolio('B', null, [{ reportId: 7, multiplier: 3, sortOrder: 1 }])
    expect(await t.db.listPortfolioItems()).toEqual([
      { portfolio_id: a, report_id: 6, multiplier: 1.5, sort_order: 0, filter_kind: null, filter_value: null },
      { portfolio_id: a, report_id: 5, multiplier: 1, sort_order: 2, filter_kind: null, filter_value: null },
      { portfolio_id: b, report_id: 7, multiplier: 3, sort_order: 1, filter_kind: null, filter_value: null },
    ])
  })
})

describe('updating portfolios', () => {
  it('replaces name, description and items, clears the list figures and the curve of the old members', async () => {
    const id = await t.db.createPortfolio('Old', 'old text', items)
    const group = await t.db.createPortfolioGroup('G')
    await t.db.movePortfoliosToGroup([id], group)
    await t.db.setPortfolioListStats(id, '{"pl":1}')
    await t.db.setPortfolioEquityRecon(id, '{"bars":2}')
    await t.db.setPortfolioCloudId(id, 55)
    const [kept] = rowsOf(t, 'SELECT created_at, cloud_synced_at FROM portfolios')

    await t.db.updatePortfolio(id, 'New', null, [
      { reportId: 9, multiplier: 4, sortOrder: 0 },
      { reportId: 3, multiplier: 0.25, sortOrder: 1, filterKind: 'comment', filterValue: 'x' },
    ])
    expect(rowsOf(t, 'SELECT * FROM portfolios')).toEqual([
      {
        id,
        name: 'New',
        description: null,
        created_at: kept.created_at,
        group_id: group,
        list_stats: null,
        equity_recon: null,
        cloud_id: 55,
        cloud_synced_at: kept.cloud_synced_at,
      },
    ])
    expect((await t.db.listPortfolioItems()).map((i) => [i.report_id, i.multiplier, i.sort_order, i.filter_kind])).toEqual([
      [9, 4, 0, null],
      [3, 0.25, 1, 'comment'],
    ])
  })

  it.each([
    ['a new name alone', items, true],
    ['the same members read back', items.map((i) => ({ ...i, filterKind: i.filterKind ?? null })), true],
    ['another multiplier', [{ ...items[0], multiplier: 0.75 }, items[1], items[2]], false],
    ['another filter value', [items[0], { ...items[1], filterValue: 'GBPUSD' }, items[2]], false],
    ['another order', [items[1], items[0], items[2]].map((i, n) => ({ ...i, sortOrder: n })), false],
    ['one member less', items.slice(0, 2), false],
  ])('with %s the stored reconstruction is kept: %s', async (_, next, kept) => {
    const id = await t.db.createPortfolio('Old', null, items)
    await t.db.setPortfolioEquityRecon(id, '{"bars":2}')
    await t.db.updatePortfolio(id, 'Renamed', null, next)
    expect(rowsOf(t, 'SELECT name, equity_recon FROM portfolios')).toEqual([
      { name: 'Renamed', equity_recon: kept ? '{"bars":2}' : null },
    ])
  })

  it('changes nothing when one of the new members cannot be stored', async () => {
    const id = await t.db.createPortfolio('Old', 'old text', items)
    await t.db.setPortfolioListStats(id, '{"pl":1}')
    const before = snapshot()
    const bad = [{ reportId: 9, multiplier: 1, sortOrder: 0 }, { reportId: null as unknown as number, multiplier: 1, sortOrder: 1 }]
    await expect(t.db.updatePortfolio(id, 'New', 'new', bad)).rejects.toBe(
      'NOT NULL constraint failed: portfolio_items.report_id',
    )
    expect(snapshot()).toEqual(before)
  })
})

describe('deleting portfolios', () => {
  it('deletes one portfolio, or several, with their items', async () => {
    const [a, b, c, d] = [
      await t.db.createPortfolio('A', null, items),
      await t.db.createPortfolio('B', null, items),
      await t.db.createPortfolio('C', null, items),
      await t.db.createPortfolio('D', null, items),
    ]
    await t.db.deletePortfolio(a)
    await t.db.deletePortfolios([d, b, 404])
    expect(rowsOf(t, 'SELECT id FROM portfolios')).toEqual([{ id: c }])
    expect(rowsOf(t, 'SELECT DISTINCT portfolio_id FROM portfolio_items')).toEqual([{ portfolio_id: c }])
    const batch = t.sql.calls.filter((x) => x.op === 'batch').pop()
    expect(batch && batch.op === 'batch' && batch.statements).toEqual([
      { query: 'DELETE FROM portfolio_items WHERE portfolio_id IN ($1,$2,$3)', values: [d, b, 404] },
      { query: 'DELETE FROM portfolios WHERE id IN ($1,$2,$3)', values: [d, b, 404] },
    ])
  })

  it('keeps the items when deleting the portfolio rows fails', async () => {
    const a = await t.db.createPortfolio('A', null, items)
    const b = await t.db.createPortfolio('B', null, items)
    t.sql
      .connection()
      .exec("CREATE TRIGGER keep_portfolios BEFORE DELETE ON portfolios BEGIN SELECT RAISE(ABORT, 'portfolio is locked'); END")
    const before = snapshot()
    await expect(t.db.deletePortfolio(a)).rejects.toBe('portfolio is locked')
    await expect(t.db.deletePortfolios([a, b])).rejects.toBe('portfolio is locked')
    expect(snapshot()).toEqual(before)
  })

  it('sets the cloud id with the time of the link, and clears both with null', async () => {
    const id = await t.db.createPortfolio('A', null, [])
    const before = Date.now()
    await t.db.setPortfolioCloudId(id, 12)
    const [row] = rowsOf(t, 'SELECT cloud_id, cloud_synced_at FROM portfolios')
    expect(row.cloud_id).toBe(12)
    expect(row.cloud_synced_at).toBeGreaterThanOrEqual(before)
    await t.db.setPortfolioCloudId(id, null)
    expect(rowsOf(t, 'SELECT cloud_id, cloud_synced_at FROM portfolios')).toEqual([{ cloud_id: null, cloud_synced_at: null }])
  })
})

// Two pages of one run share the library: page A saves a portfolio that page B deleted meanwhile,
// then B creates one.
describe('a portfolio deleted by another page', () => {
  const cases = [
    { deleted: 'the highest id', ids: ['Other', 'Old'] },
    { deleted: 'a lower id', ids: ['Old', 'Other'] },
  ]
  it.each(cases)('stores nothing for it, says so, and the next one holds its own members ($deleted)', async ({ ids }) => {
    const pageB = createReportDb(t.sql.service)
    const made = new Map<string, number>()
    for (const name of ids) made.set(name, await t.db.createPortfolio(name, null, items.slice(0, 2)))
    const old = made.get('Old')!
    await pageB.deletePortfolios([old])
    await expect(t.db.updatePortfolio(old, 'Old edited', null, items.slice(0, 2))).rejects.toThrow(
      `portfolio #${old} no longer exists; nothing was stored`,
    )
    await expect(t.db.updatePortfolio(old, 'Old edited', null, [])).rejects.toThrow('no longer exists')
    const fresh = await pageB.createPortfolio('Fresh', null, [items[2]])
    expect(fresh).not.toBe(old)
    expect(itemsOf(fresh).map((i) => i.report_id)).toEqual([items[2].reportId])
    expect(rowsOf(t, 'SELECT name FROM portfolios ORDER BY id')).toEqual([
      ...ids.filter((n) => n !== 'Old').map((name) => ({ name })),
      { name: 'Fresh' },
    ])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM portfolio_items WHERE portfolio_id NOT IN (SELECT id FROM portfolios)')).toEqual([{ n: 0 }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM portfolio_items WHERE portfolio_id = ?', old)).toEqual([{ n: 0 }])
  })

  it('two saves at the same moment each store their own portfolio', async () => {
    const pageB = createReportDb(t.sql.service)
    const [a, b] = await Promise.all([
      t.db.createPortfolio('From A', null, [items[0]]),
      pageB.createPortfolio('From B', null, [items[1], items[2]]),
    ])
    expect(a).not.toBe(b)
    expect(itemsOf(a).map((i) => i.report_id)).toEqual([items[0].reportId])
    expect(itemsOf(b).map((i) => i.report_id)).toEqual([items[1].reportId, items[2].reportId])
  })
})
