import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { rowsOf } from '../support/storedReports'
import { KEY, OTHER_KEY, openTestCloud, until, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

function upload(hash: string) {
  return { content_hash: hash, name: hash, source_type: 'mt5', deals: [] }
}

describe('the account', () => {
  it('holds the account of a good key', async () => {
    expect(await c.cloud.refreshAccount()).toBe(true)
    expect(c.cloud.currentAccount.value).toEqual({ user: { email: 'alice@example.com' } })
    expect(c.cloud.isCloudConnected.value).toBe(true)
    expect(c.cloud.accountError.value).toBeNull()
    expect(c.cloud.accountBusy.value).toBe(false)
  })

  it('drops the account on 401 and keeps it on another failure', async () => {
    await c.cloud.refreshAccount()
    c.server.hook('GET', '/auth/me', { status: 500, body: { error: 'database down' } })
    expect(await c.cloud.refreshAccount()).toBe(true)
    expect(c.cloud.accountError.value).toEqual({ kind: 'server', status: 500, detail: 'database down' })
    expect(c.cloud.isCloudConnected.value).toBe(true)
    c.server.hook('GET', '/auth/me', { status: 401, body: '' })
    expect(await c.cloud.refreshAccount()).toBe(false)
    expect(c.cloud.accountError.value).toEqual({ kind: 'unauthorized', status: 401, detail: 'HTTP 401' })
    expect(c.cloud.currentAccount.value).toBeNull()
  })

  it('gives kind network without status when the service cannot be reached', async () => {
    c.server.hook('GET', '/auth/me', { drop: true })
    expect(await c.cloud.refreshAccount()).toBe(false)
    expect(c.cloud.accountError.value).toMatchObject({ kind: 'network', status: undefined })
  })

  it('keeps the lists when connecting with the stored key, trimmed', async () => {
    c.server.addBacktest(KEY, upload('a'))
    await c.cloud.refreshCloudLists(true)
    c.server.log.length = 0
    expect(await c.cloud.connectAccount(`  ${KEY}\n`)).toBe(true)
    expect(c.credentials.value).toBe(KEY)
    expect(c.cloud.cloudBacktests.value).toHaveLength(1)
    expect(rowsOf(c.t, 'SELECT kind FROM cloud_cache')).toHaveLength(2)
    expect(c.server.log.map((r) => r.path)).toEqual(['/api/studio/auth/me'])
  })

  it('deletes the lists and their copy before asking for a new key, then fetches both lists', async () => {
    c.server.addBacktest(KEY, upload('alice'))
    c.server.addBacktest(OTHER_KEY, upload('bob'))
    await c.cloud.refreshCloudLists(true)
    const release = c.server.hold('GET', '/auth/me')
    const connecting = c.cloud.connectAccount(OTHER_KEY)
    await c.server.arrived('GET', '/auth/me')
    expect(c.cloud.cloudBacktests.value).toEqual([])
    expect(rowsOf(c.t, 'SELECT kind FROM cloud_cache')).toEqual([])
    expect(c.cloud.accountBusy.value).toBe(true)
    release()
    expect(await connecting).toBe(true)
    await until(() => c.cloud.cloudBacktestsSyncedAt.value !== null && c.cloud.cloudPortfoliosSyncedAt.value !== null)
    expect(c.server.requests('GET', '/backtests')).toHaveLength(2)
    expect(c.cloud.cloudBacktests.value.map((b) => b.name)).toEqual(['bob'])
    expect(c.server.requests('GET', '/auth/me').map((r) => r.authorization)).toEqual([`Bearer ${OTHER_KEY}`])
  })

  it('answers false with the store text, never connected, when the key cannot be stored', async () => {
    const other = await openTestCloud({ key: null, server: c.server })
    try {
      other.credentials.failStore = 'credential store: no Secret Service'
      expect(await other.cloud.connectAccount(KEY)).toBe(false)
      expect(other.cloud.isCloudConnected.value).toBe(false)
      expect(other.cloud.accountError.value).toEqual({ kind: 'server', detail: 'credential store: no Secret Service' })
      expect(other.credentials.value).toBeNull()
      expect(await other.cloud.getApiKey()).toBe('')
      expect(c.server.log).toEqual([])
    } finally {
      await other.close()
    }
  })

  it('removes the stored key when set to blanks', async () => {
    await c.cloud.setApiKey(' \t ')
    expect(c.credentials.value).toBeNull()
    expect(await c.cloud.hasApiKey()).toBe(false)
    expect(c.cloud.keyStored.value).toBe(false)
  })

  it('forgets the key, the account and the lists on disconnect', async () => {
    c.server.addBacktest(KEY, upload('a'))
    await c.cloud.connectAccount(KEY)
    await c.cloud.refreshCloudLists(true)
    expect(await c.cloud.disconnectAccount()).toBe(true)
    expect(c.credentials.value).toBeNull()
    expect(c.cloud.currentAccount.value).toBeNull()
    expect(c.cloud.cloudBacktests.value).toEqual([])
    await c.t.db.getCloudCache('backtests')
    expect(rowsOf(c.t, 'SELECT kind FROM cloud_cache')).toEqual([])
  })

  it('keeps everything and reports the store text when the key cannot be removed', async () => {
    await c.cloud.connectAccount(KEY)
    c.credentials.failRemove = 'credential store: access denied'
    expect(await c.cloud.disconnectAccount()).toBe(false)
    expect(c.credentials.value).toBe(KEY)
    expect(c.cloud.isCloudConnected.value).toBe(true)
    expect(c.cloud.accountError.value).toEqual({ kind: 'server', detail: 'credential store: access denied' })
  })

  it('resumes at start only with a stored key, and fetches only lists never fetched', async () => {
    await c.t.db.putCloudCache('backtests', [], 5)
    await c.cloud.loadCloudCache()
    await c.cloud.resumeAccount()
    expect(c.server.log.map((r) => `${r.method} ${r.path}`)).toEqual(['GET /api/studio/auth/me', 'GET /api/studio/portfolios'])
    const none = await openTestCloud({ key: null, server: c.server })
    try {
      c.server.log.length = 0
      await none.cloud.resumeAccount()
      expect(c.server.log).toEqual([])
    } finally {
      await none.close()
    }
  })
})
