// Answers of the wrong shape fail as kind "server" with "Invalid response: ..." and change nothing.
// (a body given as text is sent as it stands)
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { parsedReport, rowsOf } from '../support/storedReports'
import { KEY, openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

describe('hostile answers', () => {
  it.each<[string, unknown, string]>([
    ['a zero cloud id', { cloud_id: 0, duplicate: false }, 'cloud_id is not a positive whole number'],
    ['a negative cloud id', { cloud_id: -4, duplicate: false }, 'cloud_id is not a positive whole number'],
    ['a cloud id as text', { cloud_id: '12', duplicate: false }, 'cloud_id is not a positive whole number'],
    ['a fractional cloud id', { cloud_id: 1.5, duplicate: false }, 'cloud_id is not a positive whole number'],
    ['a huge cloud id', { cloud_id: 2 ** 60, duplicate: false }, 'cloud_id is not a positive whole number'],
    ['no duplicate flag', { cloud_id: 12 }, 'duplicate is not true or false'],
    ['a duplicate flag as text', { cloud_id: 12, duplicate: 'false' }, 'duplicate is not true or false'],
    ['a list', [{ cloud_id: 12, duplicate: false }], 'cloud_id is not a positive whole number'],
    ['null', null, 'cloud_id is not a positive whole number'],
  ])('an upload answered with %s stays unlinked', async (_name, body, what) => {
    const id = await c.t.db.insertReport(parsedReport())
    c.server.hook('POST', '/backtests', { status: 200, body })
    await expect(c.cloud.uploadReportToCloud(id)).rejects.toMatchObject({ kind: 'server', status: 200, message: `Invalid response: ${what}` })
    expect(rowsOf(c.t, 'SELECT cloud_id FROM reports WHERE id = ?', id)).toEqual([{ cloud_id: null }])
  })

  it.each<[string, unknown]>([
    ['no items', {}],
    ['items that are an object', { items: { 0: { cloud_id: 1 } } }],
    ['a bare list', [{ cloud_id: 1 }]],
    ['a text', '"items"'],
  ])('a list answered with %s keeps the old list and its copy', async (_name, body) => {
    c.server.addBacktest(KEY, { content_hash: 'a', name: 'kept', source_type: 'mt5', deals: [] })
    await c.cloud.refreshCloudBacktests(true)
    c.server.hook('GET', '/backtests', { status: 200, body })
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktestsError.value).toBe('Invalid response: items is not a list')
    expect(c.cloud.cloudBacktests.value.map((b) => b.name)).toEqual(['kept'])
    const [row] = rowsOf(c.t, "SELECT items_json FROM cloud_cache WHERE kind = 'backtests'")
    expect(JSON.parse(row.items_json as string)).toHaveLength(1)
  })

  it.each<[string, unknown]>([
    ['a list', [{ user: { email: 'a@example.com' } }]],
    ['a text', '"alice"'],
    ['a number', 5],
    ['null', null],
  ])('an account answered with %s is no account', async (_name, body) => {
    c.server.hook('GET', '/auth/me', { status: 200, body })
    expect(await c.cloud.refreshAccount()).toBe(false)
    expect(c.cloud.currentAccount.value).toBeNull()
    expect(c.cloud.accountError.value).toEqual({ kind: 'server', status: 200, detail: 'Invalid response: the account is not an object' })
  })

  it.each<['backtest' | 'portfolio', string]>([
    ['backtest', '/backtests/2001'],
    ['portfolio', '/portfolios/2001'],
  ])('a %s download answered for another id links nothing', async (kind, path) => {
    c.server.hook('GET', path, { status: 200, body: { cloud_id: 777, name: 'Other', source_type: 'mt5', deals: [], items: [] } })
    const run = kind === 'backtest' ? c.cloud.importCloudBacktest(2001) : c.cloud.importCloudPortfolio(2001)
    await expect(run).rejects.toMatchObject({ kind: 'server', status: 200, message: `Invalid response: the ${kind} #2001 came back as #777` })
    expect(await c.t.db.listPortfolios()).toEqual([])
    expect(rowsOf(c.t, 'SELECT count(*) AS n FROM reports')).toEqual([{ n: 0 }])
    expect(rowsOf(c.t, 'SELECT count(*) AS n FROM portfolios')).toEqual([{ n: 0 }])
  })

  it.each<[string, string, unknown, string]>([
    ['an e-mail', '/auth/me', { user: { email: `${'a'.repeat(243)}@example.com` } }, 'user.email is longer than 254 characters'],
    ['a backtest name in the list', '/backtests', { items: [{ cloud_id: 1, name: 'n'.repeat(1025) }] }, 'name is longer than 1024 characters'],
    ['an expert name in the list', '/backtests', { items: [{ cloud_id: 1, ea_name: 'n'.repeat(1025) }] }, 'ea_name is longer than 1024 characters'],
  ])('an answer with %s beyond its size fails with one line', async (_name, path, body, what) => {
    c.server.hook('GET', path, { status: 200, body })
    if (path === '/auth/me') {
      expect(await c.cloud.refreshAccount()).toBe(false)
      expect(c.cloud.accountError.value).toEqual({ kind: 'server', status: 200, detail: `Invalid response: ${what}` })
    } else {
      await c.cloud.refreshCloudBacktests(true)
      expect(c.cloud.cloudBacktestsError.value).toBe(`Invalid response: ${what}`)
    }
  })

  it('takes an e-mail and names of their full sizes', async () => {
    const email = `${'a'.repeat(242)}@example.com`
    c.server.hook('GET', '/auth/me', { status: 200, body: { user: { email } } })
    expect(await c.cloud.refreshAccount()).toBe(true)
    c.server.hook('GET', '/backtests', { status: 200, body: { items: [{ cloud_id: 1, name: 'n'.repeat(1024), symbols: [] }] } })
    await c.cloud.refreshCloudBacktests(true)
    expect(c.cloud.cloudBacktestsError.value).toBe('')
  })

  it('refuses a downloaded backtest whose name is beyond the size of a name', async () => {
    c.server.hook('GET', '/backtests/7', { status: 200, body: { cloud_id: 7, name: 'n'.repeat(1025), source_type: 'mt5', deals: [] } })
    await expect(c.cloud.importCloudBacktest(7)).rejects.toThrow('Invalid response: name is longer than 1024 characters')
    expect(await c.t.db.listReports()).toEqual([])
  })

  it('keeps names and messages of the service as plain text', async () => {
    const markup = '<img src=x onerror="alert(1)">'
    c.server.hook('GET', '/auth/me', { status: 500, body: { error: markup } })
    await c.cloud.refreshAccount()
    expect(c.cloud.accountError.value?.detail).toBe(markup)
  })
})
