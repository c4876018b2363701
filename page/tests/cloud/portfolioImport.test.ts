import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createCloudClient } from '../../src/cloud/cloudClient'
import type { CloudProgress } from '../../src/cloud/cloudRecords'
import { createCloud } from '../../src/cloud/cloudService'
import { rowsOf } from '../support/storedReports'
import { nodeTransport } from './nodeTransport'
import { KEY, memoryCredentials, openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

function cloudBacktest(hash: string) {
  return {
    name: hash,
    source_type: 'mt5',
    content_hash: hash,
    settings: { ea_name: 'Grid', broker: 'B', timeframe: 'H1', period_from: null, period_to: null, inputs: {} },
    results: { total_net_profit: 10, total_trades: 1 },
    deals: [
      { deal_num: 1, symbol: 'EURUSD', type: 'buy', direction: 'in', volume: 1, price: 1, order_num: 1, commission: 0, swap: 0, profit: 0, balance: 0, comment: null, time: '2024-01-01 00:00:00' },
      { deal_num: 2, symbol: 'EURUSD', type: 'sell', direction: 'out', volume: 1, price: 1.1, order_num: 1, commission: 0, swap: 0, profit: 10, balance: 10, comment: null, time: '2024-01-02 00:00:00' },
    ],
  }
}

function cloudPortfolio(items: unknown[], fields: Record<string, unknown> = {}) {
  return { name: 'Mix', description: 'from the web', content_hash: 'p', items, ...fields }
}

async function counts() {
  await c.t.db.listReports()
  return {
    reports: rowsOf(c.t, 'SELECT count(*) AS n FROM reports')[0].n,
    portfolios: rowsOf(c.t, 'SELECT count(*) AS n FROM portfolios')[0].n,
  }
}

describe('the portfolio import', () => {
  it('imports a backtest named twice once and creates a linked portfolio of both items', async () => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const pf = c.server.addPortfolio(
      KEY,
      cloudPortfolio([
        { cloud_backtest_id: a, multiplier: 1, sort_order: 0 },
        { cloud_backtest_id: a, multiplier: 0.5, sort_order: 1 },
      ]),
    ).cloud_id
    const progress: CloudProgress[] = []
    const id = await c.cloud.importCloudPortfolio(pf, (p) => progress.push(p))
    expect(progress).toEqual([
      { item: 1, total: 2, name: `#${a}` },
      { item: 2, total: 2, name: `#${a}` },
    ])
    expect(c.server.requests('GET', `/backtests/${a}`)).toHaveLength(1)
    const [row] = (await c.t.db.listPortfolios()).filter((p) => p.id === id)
    expect(row).toMatchObject({ name: 'Mix', description: 'from the web', cloud_id: pf, items: 2 })
    const items = (await c.t.db.listPortfolioItems()).filter((i) => i.portfolio_id === id)
    const [local] = await c.t.db.listReports()
    expect(items.map((i) => [i.report_id, i.multiplier, i.sort_order, i.filter_kind])).toEqual([
      [local.id, 1, 0, null],
      [local.id, 0.5, 1, null],
    ])
    expect(local.cloud_id).toBe(a)
  })

  it('uses the oldest local backtest linked to a member and imports none of it again', async () => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const older = await c.cloud.importCloudBacktest(a)
    await c.cloud.importCloudBacktest(a)
    const pf = c.server.addPortfolio(KEY, cloudPortfolio([{ cloud_backtest_id: a, multiplier: 2, sort_order: 0 }])).cloud_id
    c.server.log.length = 0
    const id = await c.cloud.importCloudPortfolio(pf)
    expect(c.server.log.map((r) => r.path)).toEqual([`/api/studio/portfolios/${pf}`])
    expect((await c.t.db.listPortfolioItems()).filter((i) => i.portfolio_id === id).map((i) => i.report_id)).toEqual([older])
  })

  it('fails before storing anything for a cloud portfolio without items', async () => {
    c.server.hook('GET', '/portfolios/9', { status: 200, body: { cloud_id: 9, name: 'Hollow', items: [] } })
    await expect(c.cloud.importCloudPortfolio(9)).rejects.toThrow('Hollow: portfolio is empty')
    expect(await counts()).toEqual({ reports: 0, portfolios: 0 })
  })

  it.each<[string, Record<string, unknown>]>([
    ['a cloud backtest id as text', { cloud_backtest_id: '101' }],
    ['a fractional cloud backtest id', { cloud_backtest_id: 101.5 }],
    ['a multiplier of 0', { multiplier: 0 }],
    ['a negative multiplier', { multiplier: -1 }],
    ['a multiplier as text', { multiplier: '1' }],
    ['no multiplier', { multiplier: null }],
    ['a fractional sort order', { sort_order: 0.5 }],
  ])('imports no member when an item has %s', async (_name, fields) => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const items = [
      { cloud_backtest_id: a, multiplier: 1, sort_order: 0 },
      { cloud_backtest_id: a, multiplier: 1, sort_order: 1, ...fields },
    ]
    c.server.hook('GET', '/portfolios/9', { status: 200, body: { cloud_id: 9, name: 'Bad', items } })
    await expect(c.cloud.importCloudPortfolio(9)).rejects.toThrow('cloud portfolio #9: item 2 is not readable')
    expect(c.server.requests('GET', `/backtests/${a}`)).toHaveLength(0)
    expect(await counts()).toEqual({ reports: 0, portfolios: 0 })
  })

  it('keeps the members imported before a failing one as linked backtests, creates no portfolio, and finds them on a repeat', async () => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const b = c.server.addBacktest(KEY, cloudBacktest('b')).cloud_id
    const before = await c.cloud.importCloudBacktest(b)
    const items = [
      { cloud_backtest_id: b, multiplier: 1, sort_order: 0 },
      { cloud_backtest_id: a, multiplier: 1, sort_order: 1 },
      { cloud_backtest_id: 555, multiplier: 1, sort_order: 2 },
    ]
    c.server.hook('GET', '/portfolios/9', { status: 200, body: { cloud_id: 9, name: 'Half', items } })
    await expect(c.cloud.importCloudPortfolio(9)).rejects.toMatchObject({ kind: 'server', status: 404 })
    expect(await counts()).toEqual({ reports: 2, portfolios: 0 })
    const [kept] = (await c.t.db.listReports()).filter((r) => r.cloud_id === a)
    expect(rowsOf(c.t, 'SELECT count(*) AS n FROM deals WHERE report_id = ?', kept.id)[0].n).toBe(2)

    c.server.hook('GET', '/portfolios/9', { status: 200, body: { cloud_id: 9, name: 'Half', items: items.slice(0, 2) } })
    const id = await c.cloud.importCloudPortfolio(9)
    expect(c.server.requests('GET', `/backtests/${a}`)).toHaveLength(1)
    expect((await c.t.db.listPortfolioItems()).filter((i) => i.portfolio_id === id).map((i) => i.report_id)).toEqual([before, kept.id])
  })

  it('keeps a member it imported, and what the user made of it meanwhile, when the portfolio cannot be linked', async () => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const pf = c.server.addPortfolio(KEY, cloudPortfolio([{ cloud_backtest_id: a, multiplier: 1, sort_order: 0 }])).cloud_id
    let own = 0
    const db = {
      ...c.t.db,
      setPortfolioCloudId: async () => {
        const [member] = await c.t.db.listReports()
        own = await c.t.db.createPortfolio('Mine', null, [{ reportId: member.id, multiplier: 1, sortOrder: 0 }])
        return Promise.reject('disk I/O error')
      },
    }
    const cloud = createCloud(
      createCloudClient({ transport: nodeTransport(() => c.server.baseUrl), credentials: memoryCredentials(KEY), cache: db }),
      db,
    )
    await expect(cloud.importCloudPortfolio(pf)).rejects.toBe('disk I/O error')
    expect(await counts()).toEqual({ reports: 1, portfolios: 1 })
    expect((await c.t.db.listPortfolios()).map((p) => [p.id, p.name, p.items])).toEqual([[own, 'Mine', 1]])
    expect((await c.t.db.listReports()).map((r) => r.cloud_id)).toEqual([a])
  })

  it('refuses a second import of the same cloud portfolio while the first runs', async () => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const pf = c.server.addPortfolio(KEY, cloudPortfolio([{ cloud_backtest_id: a, multiplier: 1, sort_order: 0 }])).cloud_id
    const release = c.server.hold('GET', `/portfolios/${pf}`)
    const first = c.cloud.importCloudPortfolio(pf)
    await c.server.arrived('GET', `/portfolios/${pf}`)
    await expect(c.cloud.importCloudPortfolio(pf)).rejects.toThrow(`cloud portfolio #${pf} is already being imported`)
    release()
    await first
    expect(await counts()).toEqual({ reports: 1, portfolios: 1 })
  })

  it.each([
    ['succeeds', false, 1],
    ['fails', true, 2],
  ])('waits for a member being imported on its own and, when that import %s, uses its backtest or imports it', async (_name, fails, gets) => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const b = c.server.addBacktest(KEY, cloudBacktest('b')).cloud_id
    const pf = c.server.addPortfolio(
      KEY,
      cloudPortfolio([
        { cloud_backtest_id: b, multiplier: 1, sort_order: 0 },
        { cloud_backtest_id: a, multiplier: 2, sort_order: 1 },
      ]),
    ).cloud_id
    const release = c.server.hold('GET', `/backtests/${a}`, fails ? { status: 503, body: { error: 'busy' } } : {})
    const alone = c.cloud.importCloudBacktest(a).catch((e: unknown) => e)
    await c.server.arrived('GET', `/backtests/${a}`)
    const whole = c.cloud.importCloudPortfolio(pf)
    await c.server.arrived('GET', `/backtests/${b}`)
    release()
    const aloneId = await alone
    const id = await whole
    const items = (await c.t.db.listPortfolioItems()).filter((i) => i.portfolio_id === id)
    const linked = rowsOf(c.t, 'SELECT id FROM reports WHERE cloud_id = ?', a)
    expect(linked).toHaveLength(1)
    if (!fails) expect(linked[0].id).toBe(aloneId)
    expect(items.map((i) => [i.multiplier, i.report_id === linked[0].id])).toEqual([[1, false], [2, true]])
    expect(c.server.requests('GET', `/backtests/${a}`)).toHaveLength(gets)
  })

  it('round-trips an uploaded portfolio with a component as plain members', async () => {
    const a = c.server.addBacktest(KEY, cloudBacktest('a')).cloud_id
    const b = c.server.addBacktest(KEY, cloudBacktest('b')).cloud_id
    const pf = c.server.addPortfolio(
      KEY,
      cloudPortfolio([
        { cloud_backtest_id: b, multiplier: 0.25, sort_order: 0 },
        { cloud_backtest_id: a, multiplier: 1, sort_order: 1 },
      ]),
    ).cloud_id
    const id = await c.cloud.importCloudPortfolio(pf)
    const reports = await c.t.db.listReports()
    const byCloud = new Map(reports.map((r) => [r.cloud_id, r.id]))
    const items = (await c.t.db.listPortfolioItems()).filter((i) => i.portfolio_id === id)
    expect(items.map((i) => [i.report_id, i.multiplier])).toEqual([
      [byCloud.get(b), 0.25],
      [byCloud.get(a), 1],
    ])
  })
})
