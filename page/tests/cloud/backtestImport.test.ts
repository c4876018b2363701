import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { cloudResultKeys } from '../../src/cloud/backtestUpload'
import { createCloudClient } from '../../src/cloud/cloudClient'
import { createCloud } from '../../src/cloud/cloudService'
import { rowsOf } from '../support/storedReports'
import { nodeTransport } from './nodeTransport'
import { KEY, memoryCredentials, openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

function cloudDeal(fields: Record<string, unknown>) {
  return {
    deal_num: 1,
    symbol: 'EURUSD',
    type: 'buy',
    direction: 'in',
    volume: 0.1,
    price: 1.1,
    order_num: 11,
    commission: -0.5,
    swap: 0,
    profit: 0,
    balance: 5000,
    comment: null,
    time: '2024-01-01 00:00:00',
    ...fields,
  }
}

function cloudBacktest(fields: Record<string, unknown> = {}) {
  return {
    cloud_id: 7,
    name: 'Grid EU',
    source_type: 'mt5',
    settings: {
      ea_name: 'Grid',
      broker: 'Demo-Server',
      timeframe: 'H1',
      period_from: '2024-01-01',
      period_to: '2024-06-30',
      inputs: { Step: '20' },
      symbols: ['EURUSD', 'GBPUSD'],
    },
    results: {
      initial_deposit: 5000,
      total_net_profit: 512.3,
      profit_factor: '1.8',
      sharpe_ratio: '',
      z_score: true,
      short_trades: 0,
      short_trades_won: 0,
      long_trades: 8,
      long_trades_won: 3,
      extra_figure: 42,
    },
    deals: [
      cloudDeal({ deal_num: null, order_num: undefined, type: 'balance', direction: '', symbol: null, profit: 5000, time: '2024-01-01T00:00:00.000Z' }),
      cloudDeal({ deal_num: 2, time: '2024-01-02 09:30:15' }),
      cloudDeal({ deal_num: 3, type: 'sell', direction: 'out', symbol: 'GBPUSD', profit: 12.5, balance: 5012, comment: 'tp', time: '2024-01-03 23:59:59' }),
    ],
    ...fields,
  }
}

function serve(body: unknown, id = 7) {
  c.server.hook('GET', `/backtests/${id}`, { status: 200, body })
}

function reportCount() {
  return rowsOf(c.t, 'SELECT count(*) AS n FROM reports')[0]?.n ?? 0
}

describe('the backtest import', () => {
  it('stores the figures, the joined symbols, the times and missing deal numbers, linked and named', async () => {
    serve(cloudBacktest())
    const id = await c.cloud.importCloudBacktest(7)
    const report = (await c.t.db.getReport(id))!
    expect(report).toMatchObject({
      source: 'cloud',
      platform: 'mt5',
      name: 'Grid EU',
      expert: 'Grid',
      symbol: 'EURUSD, GBPUSD',
      period: 'H1',
      date_from: '2024-01-01',
      date_to: '2024-06-30',
      broker_server: 'Demo-Server',
      deposit: 5000,
      currency: null,
      cloud_id: 7,
    })
    const expectedStats: Record<string, unknown> = Object.fromEntries(cloudResultKeys.map((k) => [k, null]))
    Object.assign(expectedStats, {
      initial_deposit: 5000,
      total_net_profit: 512.3,
      profit_factor: 1.8,
      short_trades: 0,
      long_trades: 8,
      long_trades_won_pct: 37.5,
      inputs: { Step: '20' },
    })
    expect(report.stats).toEqual(expectedStats)
    const deals = await c.t.db.getDeals(id)
    expect(deals.map((d) => [d.dealId, d.orderId, d.timeMs, d.symbol, d.comment])).toEqual([
      [0, 0, Date.UTC(2024, 0, 1), null, null],
      [2, 11, Date.UTC(2024, 0, 2, 9, 30, 15), 'EURUSD', null],
      [3, 11, Date.UTC(2024, 0, 3, 23, 59, 59), 'GBPUSD', 'tp'],
    ])
  })

  it.each<[string, Record<string, unknown>, Partial<Record<string, unknown>>]>([
    ['no symbols and no inputs', { settings: { ea_name: 'Grid', inputs: null } }, { symbol: null }],
    ['a blank name', { name: '   ' }, { name: null }],
    ['no name', { name: null }, { name: null }],
    ['an mt4 source', { source_type: 'mt4' }, { platform: 'mt4' }],
    ['an unknown source', { source_type: 'mt9' }, { platform: 'mt5' }],
  ])('imports a backtest with %s', async (_name, fields, expected) => {
    serve(cloudBacktest(fields))
    const report = (await c.t.db.getReport(await c.cloud.importCloudBacktest(7)))!
    expect(report).toMatchObject(expected)
    if ('settings' in fields) expect(report.stats.inputs).toEqual({})
  })

  it.each<[string, Record<string, unknown>, Partial<Record<string, unknown>>]>([
    ['an unknown type', { type: 'deposit' }, { type: 'deposit' }],
    ['an unknown direction', { direction: 'out by' }, { direction: 'out by' }],
    ['a month out of range', { time: '2024-13-01 00:00:00' }, { timeMs: 0 }],
    ['a day out of range', { time: '2023-02-29 00:00:00' }, { timeMs: 0 }],
    ['an hour out of range', { time: '2024-01-01 24:00:00' }, { timeMs: 0 }],
    ['a second out of range', { time: '2024-01-01 00:00:60' }, { timeMs: 0 }],
    ['a time in another form', { time: '01.01.2024 00:00' }, { timeMs: 0 }],
    ['no time', { time: undefined }, { timeMs: 0 }],
    ['a missing price', { price: null }, { price: 0 }],
    ['no commission', { commission: undefined }, { commission: 0 }],
    ['a profit as a number text', { profit: '12.5' }, { profit: 12.5 }],
  ])('imports a backtest whose deal has %s, and every other deal', async (_name, fields, expected) => {
    const body = cloudBacktest()
    body.deals[2] = cloudDeal(fields)
    serve(body)
    const deals = await c.t.db.getDeals(await c.cloud.importCloudBacktest(7))
    expect(deals).toHaveLength(3)
    expect(deals.find((d) => d.dealId === 1)).toMatchObject(expected)
  })

  it.each<[string, Record<string, unknown>]>([
    ['a volume that is no number', { volume: 'abc' }],
    ['a blank profit', { profit: '' }],
    ['a type that is no text', { type: 5 }],
    ['a direction that is a list', { direction: ['in'] }],
    ['a balance that is a boolean', { balance: true }],
    ['a fractional deal number', { deal_num: 1.5 }],
    ['an order number as text', { order_num: '11' }],
    ['a symbol that is no text', { symbol: 5 }],
    ['a comment that is an object', { comment: { x: 1 } }],
  ])('stores nothing when a deal has %s', async (_name, fields) => {
    const body = cloudBacktest()
    body.deals[2] = cloudDeal(fields)
    serve(body)
    await expect(c.cloud.importCloudBacktest(7)).rejects.toThrow('cloud backtest #7: deal 3 is not readable')
    await c.t.db.listReports()
    expect(reportCount()).toBe(0)
  })

  it.each<[string, unknown, string]>([
    ['a list', [], 'Invalid response: the backtest is not an object'],
    ['no cloud id', { ...cloudBacktest(), cloud_id: undefined }, 'Invalid response: the backtest has no positive whole cloud_id'],
    ['for another id', cloudBacktest({ cloud_id: 777 }), 'Invalid response: the backtest #7 came back as #777'],
    ['deals that are no list', cloudBacktest({ deals: {} }), 'cloud backtest #7: the deals are not a list'],
  ])('stores nothing for an answer that is %s', async (_name, body, message) => {
    serve(body)
    await expect(c.cloud.importCloudBacktest(7)).rejects.toThrow(message)
    await c.t.db.listReports()
    expect(reportCount()).toBe(0)
  })

  it.each<unknown>([-1, 1.5, Number.NaN, '7', null])('sends no request for the cloud id %j', async (id) => {
    await expect(c.cloud.importCloudBacktest(id as number)).rejects.toThrow('Invalid cloud id')
    expect(c.server.log).toEqual([])
  })

  it('refuses a second import of the same cloud id while the first runs', async () => {
    serve(cloudBacktest())
    const release = c.server.hold('GET', '/backtests/7', { status: 200, body: cloudBacktest() })
    const first = c.cloud.importCloudBacktest(7)
    await c.server.arrived('GET', '/backtests/7')
    expect(c.cloud.isCloudImportRunning('backtest', 7)).toBe(true)
    await expect(c.cloud.importCloudBacktest(7)).rejects.toThrow('cloud backtest #7 is already being imported')
    release()
    await first
    expect(c.server.requests('GET', '/backtests/7')).toHaveLength(1)
    expect(c.cloud.isCloudImportRunning('backtest', 7)).toBe(false)
  })

  it('deletes the new backtest again when it cannot be linked', async () => {
    const db = { ...c.t.db, setReportCloudId: async () => Promise.reject('database is locked') }
    const cloud = createCloud(
      createCloudClient({ transport: nodeTransport(() => c.server.baseUrl), credentials: memoryCredentials(KEY), cache: db }),
      db,
    )
    serve(cloudBacktest())
    await expect(cloud.importCloudBacktest(7)).rejects.toBe('database is locked')
    expect(reportCount()).toBe(0)
    expect(rowsOf(c.t, 'SELECT count(*) AS n FROM deals')[0].n).toBe(0)
  })

  it('keeps a backtest uploaded and imported again equal in what travels', async () => {
    const upload = {
      name: 'Round trip',
      source_type: 'mt5',
      content_hash: 'h1',
      settings: { ea_name: 'Grid', broker: 'B', timeframe: 'M5', period_from: '2024-01-01', period_to: '2024-02-01', inputs: { A: '1' } },
      results: { total_net_profit: 12.5, total_trades: 1, short_trades: 1, short_trades_won: 1 },
      deals: [cloudDeal({ deal_num: 5, type: 'sell' }), cloudDeal({ deal_num: 6, direction: 'out', profit: 12.5, balance: 5012.5 })],
    }
    const { cloud_id } = c.server.addBacktest(KEY, upload)
    const report = (await c.t.db.getReport(await c.cloud.importCloudBacktest(cloud_id)))!
    expect(report.stats.short_trades_won_pct).toBe(100)
    expect(report.symbol).toBe('EURUSD')
    expect((await c.t.db.getDeals(report.id)).map((d) => d.dealId)).toEqual([5, 6])
  })
})
