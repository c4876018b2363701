// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { openTestReportDb, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

describe('cloud list cache', () => {
  const backtests = [
    { id: 7, name: 'Trend', stats: { pl: 1.5 } },
    { id: 8, name: 'Grid "v2"', stats: null },
  ]

  it('answers null before anything is cached', async () => {
    expect(await t.db.getCloudCache('backtests')).toBeNull()
  })

  it('keeps one row per kind, the newer list replacing the older', async () => {
    await t.db.putCloudCache('backtests', backtests, 1000)
    await t.db.putCloudCache('portfolios', [{ id: 1 }], 1500)
    expect(await t.db.getCloudCache('backtests')).toEqual({ items: backtests, syncedAt: 1000 })
    await t.db.putCloudCache('backtests', [], 2000)
    expect(await t.db.getCloudCache('backtests')).toEqual({ items: [], syncedAt: 2000 })
    expect(await t.db.getCloudCache('portfolios')).toEqual({ items: [{ id: 1 }], syncedAt: 1500 })
    expect(rowsOf(t, 'SELECT kind, items_json FROM cloud_cache ORDER BY kind')).toEqual([
      { kind: 'backtests', items_json: '[]' },
      { kind: 'portfolios', items_json: '[{"id":1}]' },
    ])
  })

  it('answers null for stored text that is not a JSON list', async () => {
    await t.db.putCloudCache('backtests', backtests, 1000)
    for (const text of ['[{"id": 7', '{"items": []}']) {
      t.sql.connection().prepare("UPDATE cloud_cache SET items_json = ? WHERE kind = 'backtests'").run(text)
      expect(await t.db.getCloudCache('backtests')).toBeNull()
    }
  })

  it('clears both lists', async () => {
    await t.db.putCloudCache('backtests', backtests, 1000)
    await t.db.putCloudCache('portfolios', [], 1000)
    await t.db.clearCloudCache()
    expect(await t.db.getCloudCache('backtests')).toBeNull()
    expect(await t.db.getCloudCache('portfolios')).toBeNull()
  })

  it('runs its writes through the write queue, behind the writes queued before them', async () => {
    const order: string[] = []
    await Promise.all([
      t.db.createPortfolio('First', null, []).then(() => order.push('portfolio')),
      t.db.putCloudCache('portfolios', [], 5).then(() => order.push('put')),
      t.db.clearCloudCache().then(() => order.push('clear')),
    ])
    expect(order).toEqual(['portfolio', 'put', 'clear'])
    expect(await t.db.getCloudCache('portfolios')).toBeNull()
  })
})
