import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { rowsOf } from '../support/storedReports'
import { KEY, openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

function cacheReads() {
  return c.t.sql.calls.filter((call) => call.op === 'select' && call.query.includes('FROM cloud_cache')).length
}

function summary(id: number, name: string) {
  return { cloud_id: id, name, ea_name: null, source_type: 'mt5', symbols: ['EURUSD'] }
}

describe('the list store', () => {
  it('reads the database copy once, and then fetches only the list never fetched', async () => {
    await c.t.db.putCloudCache('backtests', [summary(5, 'cached')], 1234)
    await Promise.all([c.cloud.loadCloudCache(), c.cloud.loadCloudCache()])
    await c.cloud.loadCloudCache()
    expect(cacheReads()).toBe(2)
    expect(c.cloud.cloudBacktests.value.map((b) => b.name)).toEqual(['cached'])
    expect(c.cloud.cloudBacktestsSyncedAt.value).toBe(1234)
    expect(c.cloud.cloudPortfoliosSyncedAt.value).toBeNull()

    await c.cloud.refreshCloudLists()
    expect(c.server.requests('GET', '/backtests')).toHaveLength(0)
    expect(c.server.requests('GET', '/portfolios')).toHaveLength(1)
    expect(c.cloud.cloudPortfoliosSyncedAt.value).not.toBeNull()
  })

  it('shows a fetched list and keeps it in the database exactly as it came', async () => {
    const items = [summary(1, 'one'), { cloud_id: '2', name: 'text id' }, { cloud_id: 2.5 }, null, 'x', { name: 'no id' }, summary(3, 'three')]
    c.server.hook('GET', '/backtests', { status: 200, body: { items } })
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktests.value.map((b) => b.cloud_id)).toEqual([1, 3])
    expect(c.cloud.cloudBacktestsError.value).toBe('')
    const [row] = rowsOf(c.t, "SELECT items_json, synced_at FROM cloud_cache WHERE kind = 'backtests'")
    expect(row.items_json).toBe(JSON.stringify(items))
    expect(row.synced_at).toBe(c.cloud.cloudBacktestsSyncedAt.value)

    // the next run shows the same two from the copy, and asks the service for neither
    const next = await openTestCloud({ server: c.server, db: c.t })
    try {
      await next.cloud.loadCloudCache()
      expect(next.cloud.cloudBacktests.value.map((b) => b.cloud_id)).toEqual([1, 3])
      await next.cloud.refreshCloudBacktests()
      expect(c.server.requests('GET', '/backtests')).toHaveLength(1)
    } finally {
      await next.close()
    }
  })

  it('keeps the old list and shows the error when a fetch fails', async () => {
    await c.cloud.refreshCloudBacktests(true)
    c.server.addBacktest(KEY, { content_hash: 'a', name: 'A', source_type: 'mt5', deals: [] })
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktests.value).toHaveLength(1)
    const before = c.cloud.cloudBacktestsSyncedAt.value
    c.server.hook('GET', '/backtests', { status: 503, body: { message: 'Maintenance' } })
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktests.value).toHaveLength(1)
    expect(c.cloud.cloudBacktestsSyncedAt.value).toBe(before)
    expect(c.cloud.cloudBacktestsError.value).toBe('Maintenance')
    expect(c.cloud.cloudBacktestsBusy.value).toBe(false)
    c.server.clearHooks()
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktestsError.value).toBe('')
  })

  it('shows the new list with an error when the database copy cannot be written', async () => {
    c.server.addBacktest(KEY, { content_hash: 'a', name: 'A', source_type: 'mt5', deals: [] })
    await c.t.db.getCloudCache('backtests')
    c.t.sql.connection().exec('DROP TABLE cloud_cache')
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktests.value).toHaveLength(1)
    expect(c.cloud.cloudBacktestsError.value).toMatch(/cloud_cache/)
  })

  it('starts no second fetch of a list while one runs', async () => {
    const release = c.server.hold('GET', '/backtests')
    const first = c.cloud.refreshCloudBacktests(true)
    await c.server.arrived('GET', '/backtests')
    expect(c.cloud.cloudBacktestsBusy.value).toBe(true)
    await c.cloud.refreshCloudBacktests(true)
    release()
    await first
    expect(c.server.requests('GET', '/backtests')).toHaveLength(1)
    expect(c.cloud.cloudBacktestsBusy.value).toBe(false)
  })

  it('sends nothing and changes nothing without a stored key, or when the store cannot be read', async () => {
    for (const unreadable of [false, true]) {
      const other = await openTestCloud({ key: null, server: c.server })
      try {
        if (unreadable) {
          other.credentials.value = KEY
          other.credentials.failRead = 'credential store: the collection is locked'
        }
        await other.cloud.refreshCloudBacktests(true)
        await other.cloud.refreshCloudPortfolios(true)
        expect(other.cloud.cloudBacktestsSyncedAt.value).toBeNull()
        expect(await other.cloud.refreshAccount()).toBe(false)
        expect(other.cloud.currentAccount.value).toBeNull()
        expect(c.server.log).toEqual([])
      } finally {
        await other.close()
      }
    }
  })

  it('forgets both lists and their database copy when cleared', async () => {
    c.server.addBacktest(KEY, { content_hash: 'a', name: 'A', source_type: 'mt5', deals: [] })
    await c.cloud.refreshCloudLists(true)
    expect(rowsOf(c.t, 'SELECT kind FROM cloud_cache ORDER BY kind')).toHaveLength(2)
    await c.cloud.clearCloudLists()
    expect(c.cloud.cloudBacktests.value).toEqual([])
    expect(c.cloud.cloudBacktestsSyncedAt.value).toBeNull()
    expect(c.cloud.cloudPortfoliosSyncedAt.value).toBeNull()
    expect(rowsOf(c.t, 'SELECT kind FROM cloud_cache')).toEqual([])
  })
})
