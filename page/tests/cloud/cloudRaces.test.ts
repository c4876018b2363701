// Answers that belong to another key never land.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { rowsOf } from '../support/storedReports'
import { KEY, OTHER_KEY, openTestCloud, until, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
  c.server.addBacktest(KEY, { content_hash: 'alice', name: 'alice', source_type: 'mt5', deals: [] })
  c.server.addBacktest(OTHER_KEY, { content_hash: 'bob', name: 'bob', source_type: 'mt5', deals: [] })
})
afterEach(() => c.close())

function cachedKinds() {
  return rowsOf(c.t, 'SELECT kind FROM cloud_cache ORDER BY kind').map((r) => r.kind)
}

describe('a fetch that ends under another generation', () => {
  it('of a list, after the lists were cleared, changes neither the list nor its copy', async () => {
    await c.t.db.getCloudCache('backtests')
    const release = c.server.hold('GET', '/backtests')
    const fetching = c.cloud.refreshCloudBacktests(true)
    await c.server.arrived('GET', '/backtests')
    await c.cloud.clearCloudLists()
    expect(c.cloud.cloudBacktestsBusy.value).toBe(false)
    release()
    await fetching
    expect(c.cloud.cloudBacktests.value).toEqual([])
    expect(c.cloud.cloudBacktestsSyncedAt.value).toBeNull()
    expect(c.cloud.cloudBacktestsBusy.value).toBe(false)
    expect(cachedKinds()).toEqual([])
  })

  it('of a list that fails, after a disconnect, leaves no error', async () => {
    const release = c.server.hold('GET', '/backtests', { status: 500, body: { error: 'late failure' } })
    const fetching = c.cloud.refreshCloudBacktests(true)
    await c.server.arrived('GET', '/backtests')
    await c.cloud.disconnectAccount()
    release()
    await fetching
    expect(c.cloud.cloudBacktestsError.value).toBe('')
  })

  it('of the old key, after another key was connected, keeps the new key’s list', async () => {
    const release = c.server.hold('GET', '/backtests')
    const old = c.cloud.refreshCloudBacktests(true)
    await c.server.arrived('GET', '/backtests')
    c.server.clearHooks()
    expect(await c.cloud.connectAccount(OTHER_KEY)).toBe(true)
    await until(() => c.cloud.cloudBacktestsSyncedAt.value !== null)
    release()
    await old
    await c.t.db.getCloudCache('backtests')
    expect(c.cloud.cloudBacktests.value.map((b) => b.name)).toEqual(['bob'])
    const [row] = rowsOf(c.t, "SELECT items_json FROM cloud_cache WHERE kind = 'backtests'")
    expect(JSON.parse(row.items_json as string).map((b: { name: string }) => b.name)).toEqual(['bob'])
  })

  it('of the account, after another key was connected, keeps the new account and its busy count', async () => {
    const releaseOld = c.server.hold('GET', '/auth/me')
    const old = c.cloud.refreshAccount()
    await c.server.arrived('GET', '/auth/me')
    expect(c.cloud.accountBusy.value).toBe(true)
    const releaseNew = c.server.hold('GET', '/auth/me')
    const connecting = c.cloud.connectAccount(OTHER_KEY)
    await c.server.arrived('GET', '/auth/me', 2)
    releaseOld()
    expect(await old).toBe(false)
    expect(c.cloud.currentAccount.value).toBeNull()
    expect(c.cloud.accountBusy.value).toBe(true)
    releaseNew()
    expect(await connecting).toBe(true)
    expect(c.cloud.accountBusy.value).toBe(false)
    expect(c.cloud.currentAccount.value).toEqual({ user: { email: 'bob@example.com' } })
  })

  it('of an account that failed, after a disconnect, sets no error and keeps no account', async () => {
    await c.cloud.refreshAccount()
    const release = c.server.hold('GET', '/auth/me', { status: 401, body: '' })
    const late = c.cloud.refreshAccount()
    await c.server.arrived('GET', '/auth/me', 2)
    await c.cloud.disconnectAccount()
    expect(c.cloud.accountBusy.value).toBe(false)
    release()
    expect(await late).toBe(false)
    expect(c.cloud.accountError.value).toBeNull()
    expect(c.cloud.currentAccount.value).toBeNull()
  })
})
