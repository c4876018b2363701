import { createHash } from 'node:crypto'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { buildBacktestUpload, reportContentHash } from '../../src/cloud/backtestUpload'
import { CloudError } from '../../src/cloud/cloudError'
import type { StoredReport } from '../../src/db/dbRecords'
import type { ParsedReport } from '../../src/reports/reportRecords'
import type { Deal } from '../../src/stats/records'
import { parsedReport, rowsOf } from '../support/storedReports'
import { KEY, openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

function hex(text: string): string {
  return createHash('sha256').update(text, 'utf8').digest('hex')
}

function deal(fields: Partial<Deal> & Pick<Deal, 'dealId' | 'timeMs'>): Deal {
  return {
    orderId: fields.dealId,
    symbol: 'EURUSD',
    type: 'buy',
    direction: 'in',
    volume: 0.1,
    price: 1.1,
    commission: 0,
    swap: 0,
    profit: 0,
    balance: 0,
    comment: null,
    ...fields,
  }
}

// Two trades as the MetaTrader 4 parser gives them: won counts, no won percentages, no balance deal.
function mt4Report(): ParsedReport {
  return {
    ok: true,
    errors: [],
    meta: {
      platform: 'mt4',
      broker: 'Demo-MT4',
      expert: 'Crossing MA',
      symbol: 'EURUSD',
      timeframe: 'H1',
      dateFrom: '2024-01-02',
      dateTo: '2024-01-31',
      deposit: 10000,
      currency: null,
      inputs: { Lots: '0.1', Fast: '12' },
    },
    stats: {
      initial_deposit: 10000,
      total_net_profit: 30,
      gross_profit: 50,
      gross_loss: -20,
      profit_factor: 2.5,
      expected_payoff: 15,
      total_trades: 2,
      profit_trades: 1,
      loss_trades: 1,
      short_trades: 1,
      long_trades: 1,
      short_trades_won: 0,
      long_trades_won: 1,
      balance_dd_abs: 20,
      balance_dd_max: 20,
      balance_dd_max_pct: 0.2,
      balance_dd_rel_pct: 0.2,
      equity_dd_max: 25.5,
      equity_dd_max_pct: 0.25,
      history_quality: 90,
    },
    deals: [
      deal({ seq: 1, dealId: 1, orderId: 1, timeMs: Date.UTC(2024, 0, 2, 10, 0, 0, 500) }),
      deal({ seq: 2, dealId: 2, orderId: 1, timeMs: Date.UTC(2024, 0, 3, 12, 30), type: 'sell', direction: 'out', price: 1.105, profit: 50, balance: 10050 }),
      deal({ seq: 3, dealId: 3, orderId: 2, timeMs: Date.UTC(2024, 0, 10, 8), type: 'sell', price: 1.095 }),
      deal({ seq: 4, dealId: 4, orderId: 2, timeMs: Date.UTC(2024, 0, 11, 16, 45, 59), direction: 'out', price: 1.097, profit: -20, balance: 10030, comment: 'sl' }),
    ],
  }
}

const MT4_HASHED = 'mt4|Crossing MA|EURUSD|2024-01-02|2024-01-31|2|30'

const MT4_BODY =
  '{"name":"Crossing MA run","source_type":"mt4","content_hash":"' +
  hex(MT4_HASHED) +
  '","settings":{"ea_name":"Crossing MA","broker":"Demo-MT4","timeframe":"H1","period_from":"2024-01-02",' +
  '"period_to":"2024-01-31","inputs":{"Lots":"0.1","Fast":"12"}},' +
  '"results":{"history_quality":90,"initial_deposit":10000,"total_net_profit":30,"gross_profit":50,' +
  '"gross_loss":-20,"profit_factor":2.5,"expected_payoff":15,"recovery_factor":null,"sharpe_ratio":null,' +
  '"ahpr":null,"ahpr_pct":null,"ghpr":null,"ghpr_pct":null,"z_score":null,"z_probability":null,' +
  '"lr_correlation":null,"lr_std_error":null,"margin_level":null,"total_trades":2,"total_deals":null,' +
  '"profit_trades":1,"loss_trades":1,"short_trades":1,"long_trades":1,"balance_dd_abs":20,' +
  '"balance_dd_max":20,"balance_dd_max_pct":0.2,"balance_dd_rel_pct":0.2,"balance_dd_rel_val":null,' +
  '"equity_dd_abs":null,"equity_dd_max":25.5,"equity_dd_max_pct":0.25,"equity_dd_rel_pct":null,' +
  '"equity_dd_rel_val":null,"short_trades_won":null,"long_trades_won":null},"deals":[' +
  '{"deal_num":1,"symbol":"EURUSD","type":"buy","direction":"in","volume":0.1,"price":1.1,"order_num":1,' +
  '"commission":0,"swap":0,"profit":0,"balance":0,"comment":null,"time":"2024-01-02 10:00:00"},' +
  '{"deal_num":2,"symbol":"EURUSD","type":"sell","direction":"out","volume":0.1,"price":1.105,"order_num":1,' +
  '"commission":0,"swap":0,"profit":50,"balance":10050,"comment":null,"time":"2024-01-03 12:30:00"},' +
  '{"deal_num":3,"symbol":"EURUSD","type":"sell","direction":"in","volume":0.1,"price":1.095,"order_num":2,' +
  '"commission":0,"swap":0,"profit":0,"balance":0,"comment":null,"time":"2024-01-10 08:00:00"},' +
  '{"deal_num":4,"symbol":"EURUSD","type":"buy","direction":"out","volume":0.1,"price":1.097,"order_num":2,' +
  '"commission":0,"swap":0,"profit":-20,"balance":10030,"comment":"sl","time":"2024-01-11 16:45:59"}]}'

async function stored(report: ParsedReport, name: string | null = null): Promise<StoredReport> {
  const id = await c.t.db.insertReport(report, { name })
  return (await c.t.db.getReport(id))!
}

describe('the backtest upload', () => {
  it('sends a hand-computed MetaTrader 4 backtest byte for byte and links it', async () => {
    const report = await stored(mt4Report(), 'Crossing MA run')
    expect(await c.cloud.uploadReportToCloud(report.id)).toEqual({ cloud_id: 101, duplicate: false })
    const [post] = c.server.requests('POST', '/backtests')
    expect(post.body).toBe(MT4_BODY)
    const [row] = rowsOf(c.t, 'SELECT cloud_id, cloud_synced_at FROM reports WHERE id = ?', report.id)
    expect(row.cloud_id).toBe(101)
    expect(row.cloud_synced_at).toEqual(expect.any(Number))
  })

  it.each<[string, Partial<ParsedReport['meta']>, ParsedReport['stats'], string]>([
    ['a backtest that has a platform and nothing else', { expert: null, symbol: null, dateFrom: null, dateTo: null }, { total_trades: null, total_net_profit: null }, 'mt5||||||'],
    ['the example of the hashed text', { expert: 'Grid', symbol: 'EURUSD', dateFrom: '2024-01-01', dateTo: '2024-06-30' }, { total_trades: 152, total_net_profit: 1234.5 }, 'mt5|Grid|EURUSD|2024-01-01|2024-06-30|152|1234.5'],
    ['figures stored as texts and a negative zero', { expert: 'Grid', symbol: 'EURUSD', dateFrom: '2024-01-01', dateTo: '2024-06-30' }, { total_trades: '40' as never, total_net_profit: -0 }, 'mt5|Grid|EURUSD|2024-01-01|2024-06-30|40|0'],
  ])('hashes %s', async (_name, meta, stats, hashed) => {
    const base = parsedReport([], stats)
    const report = await stored({ ...base, meta: { ...base.meta, ...meta } })
    expect(reportContentHash(report)).toBe(hex(hashed))
  })

  it('gives two backtests with the same summary and different deals the same hash', async () => {
    const a = await stored(mt4Report())
    const b = await stored({ ...mt4Report(), deals: mt4Report().deals.slice(0, 2) })
    expect(reportContentHash(a)).toBe(reportContentHash(b))
  })

  it.each<[string, ParsedReport['stats'], number | null, number | null]>([
    ['7 at 42.86 % and 3 at 50 %', { short_trades: 7, short_trades_won_pct: 42.86, long_trades: 3, long_trades_won_pct: 50 }, 3, 2],
    ['won percentages missing', { short_trades: 7, long_trades: 3 }, null, null],
    ['counts missing', { short_trades_won_pct: 50, long_trades_won_pct: 50 }, null, null],
  ])('counts the won trades from %s', async (_name, stats, shortWon, longWon) => {
    const upload = await buildBacktestUpload(await stored(parsedReport([], stats)), [])
    expect([upload.results.short_trades_won, upload.results.long_trades_won]).toEqual([shortWon, longWon])
    expect(Object.keys(upload.results).slice(-2)).toEqual(['short_trades_won', 'long_trades_won'])
  })

  it('sends the deposit column when the figures have no initial deposit, as the second key', async () => {
    const upload = await buildBacktestUpload(await stored(parsedReport([], { initial_deposit: null })), [])
    expect(Object.entries(upload.results).slice(0, 2)).toEqual([
      ['history_quality', null],
      ['initial_deposit', 10000],
    ])
  })

  it('sends null inputs when the figures hold none, and a deal without ids with null numbers', async () => {
    const report = await stored(parsedReport())
    const upload = await buildBacktestUpload({ ...report, stats: {} }, [{ ...deal({ dealId: 1, timeMs: 0 }), dealId: null as never, orderId: undefined as never }])
    expect(upload.settings.inputs).toBeNull()
    expect([upload.deals[0].deal_num, upload.deals[0].order_num]).toEqual([null, null])
  })

  it.each<[string, (r: ParsedReport) => ParsedReport]>([
    ['the same backtest', (r) => r],
    ['other deals', (r) => ({ ...r, deals: r.deals.slice(0, 2) })],
    ['other inputs', (r) => ({ ...r, meta: { ...r.meta, inputs: { Lots: '0.2', Fast: '12' } } })],
    ['another timeframe', (r) => ({ ...r, meta: { ...r.meta, timeframe: 'M15' } })],
    ['another broker', (r) => ({ ...r, meta: { ...r.meta, broker: 'Live-MT4' } })],
  ])('links a duplicate answer for %s to the id it names, without downloading the cloud copy', async (_name, change) => {
    const first = await c.cloud.uploadReportToCloud((await stored(mt4Report())).id)
    const other = await stored(change(mt4Report()))
    c.server.hook('GET', `/backtests/${first.cloud_id}`, { status: 500, body: { error: 'down' } })
    expect(await c.cloud.uploadReportToCloud(other.id)).toEqual({ cloud_id: first.cloud_id, duplicate: true })
    expect(c.server.requests('GET', `/backtests/${first.cloud_id}`)).toHaveLength(0)
    expect(rowsOf(c.t, 'SELECT cloud_id FROM reports WHERE id = ?', other.id)).toEqual([{ cloud_id: first.cloud_id }])
  })

  it('sends nothing without a stored key', async () => {
    const report = await stored(mt4Report())
    await c.cloud.setApiKey('')
    const e = await c.cloud.uploadReportToCloud(report.id).catch((err: unknown) => err)
    expect(e).toBeInstanceOf(CloudError)
    expect(e).toMatchObject({ kind: 'unauthorized', message: 'No API key stored' })
    expect(c.server.log).toEqual([])
  })

  it('fails for a backtest that is not stored, and leaves a failed upload unlinked', async () => {
    await expect(c.cloud.uploadReportToCloud(99)).rejects.toThrow('Report #99 not found')
    const report = await stored(mt4Report())
    c.server.hook('POST', '/backtests', { status: 409, body: { error: 'Quota reached' } })
    await expect(c.cloud.uploadReportToCloud(report.id)).rejects.toMatchObject({ kind: 'conflict', message: 'Quota reached' })
    expect(rowsOf(c.t, 'SELECT cloud_id FROM reports WHERE id = ?', report.id)).toEqual([{ cloud_id: null }])
  })

  it('uploads a linked backtest again with the same hash', async () => {
    const report = await stored(mt4Report())
    await c.cloud.uploadReportToCloud(report.id)
    expect(await c.cloud.uploadReportToCloud(report.id)).toMatchObject({ duplicate: true })
    const [a, b] = c.server.requests('POST', '/backtests').map((r) => JSON.parse(r.body).content_hash)
    expect(a).toBe(b)
    expect(c.server.storeOf(KEY).backtests.size).toBe(1)
  })
})
