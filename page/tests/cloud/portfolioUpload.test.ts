import { createHash } from 'node:crypto'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { cloudBacktestToParsed } from '../../src/cloud/backtestImport'
import type { CloudDeal, CloudProgress } from '../../src/cloud/cloudRecords'
import { buildComponentUpload, componentName } from '../../src/cloud/componentUpload'
import type { PortfolioItemRow, StoredReport } from '../../src/db/dbRecords'
import { pairDeals } from '../../src/stats/pairing'
import type { Trade } from '../../src/stats/records'
import { round2 } from '../../src/stats/rounding'
import { rowsOf } from '../support/storedReports'
import { gridDeals, gridReport, leg } from './portfolioFixtures'
import { KEY, openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

function hex(text: string): string {
  return createHash('sha256').update(text, 'utf8').digest('hex')
}

const COMPONENT_HASHED = 'mt5|Grid|EURUSD|2024-01-01|2024-06-30|2|-15.5|component|comment:A|dep:2500'

const COMPONENT_BODY =
  '{"name":"Grid EU · A","source_type":"mt5","content_hash":"' +
  hex(COMPONENT_HASHED) +
  '","settings":{"ea_name":"Grid","broker":"Demo-Server","timeframe":"H1","period_from":"2024-01-01",' +
  '"period_to":"2024-06-30","inputs":{"Step":"20"}},' +
  '"results":{"history_quality":99,"initial_deposit":2500,"total_net_profit":-15.5,"gross_profit":17.5,' +
  '"gross_loss":-33,"profit_factor":0.5303,"expected_payoff":-7.75,"total_trades":2,"total_deals":5,' +
  '"profit_trades":1,"loss_trades":1,"short_trades":1,"short_trades_won":0,"long_trades":1,' +
  '"long_trades_won":1,"balance_dd_abs":15.5,"balance_dd_max":33,"balance_dd_max_pct":1.3108},"deals":[' +
  '{"deal_num":1,"symbol":null,"type":"balance","direction":"","volume":0,"price":0,"order_num":0,' +
  '"commission":0,"swap":0,"profit":2500,"balance":2500,"comment":"initial","time":"2024-01-01 00:00:00"},' +
  '{"deal_num":2,"symbol":"EURUSD","type":"buy","direction":"in","volume":0.1,"price":1.1,"order_num":2,' +
  '"commission":-1,"swap":0,"profit":0,"balance":2499,"comment":"A","time":"2024-01-02 10:00:00"},' +
  '{"deal_num":3,"symbol":"EURUSD","type":"sell","direction":"out","volume":0.1,"price":1.102,"order_num":3,' +
  '"commission":-1,"swap":-0.5,"profit":20,"balance":2517.5,"comment":"tp","time":"2024-01-02 15:00:00"},' +
  '{"deal_num":6,"symbol":"EURUSD","type":"sell","direction":"in","volume":0.1,"price":1.1,"order_num":6,' +
  '"commission":-1,"swap":0,"profit":0,"balance":2516.5,"comment":"A","time":"2024-01-04 08:00:00"},' +
  '{"deal_num":7,"symbol":"EURUSD","type":"buy","direction":"out","volume":0.1,"price":1.103,"order_num":7,' +
  '"commission":-1,"swap":-1,"profit":-30,"balance":2484.5,"comment":"sl","time":"2024-01-04 20:00:00"}]}'

async function gridStored(name: string | null = 'Grid EU'): Promise<StoredReport> {
  const id = await c.t.db.insertReport(gridReport(), { name })
  return (await c.t.db.getReport(id))!
}

async function mixPortfolio(reportId: number): Promise<number> {
  return c.t.db.createPortfolio('Mix', 'two ways', [
    { reportId, multiplier: 1, sortOrder: 0 },
    { reportId, multiplier: 0.5, sortOrder: 1, filterKind: 'comment', filterValue: 'A' },
  ])
}

function item(fields: Partial<PortfolioItemRow>): PortfolioItemRow {
  return { portfolio_id: 1, report_id: 1, multiplier: 1, sort_order: 0, filter_kind: 'comment', filter_value: 'A', ...fields }
}

describe('the portfolio upload', () => {
  it('sends the plain member whole, the filtered one as a component at half the deposit, then the portfolio', async () => {
    const report = await gridStored()
    const pf = await mixPortfolio(report.id)
    const progress: CloudProgress[] = []
    expect(await c.cloud.uploadPortfolioToCloud(pf, (p) => progress.push(p))).toEqual({ cloud_id: 103, duplicate: false })
    expect(progress).toEqual([
      { item: 1, total: 2, name: 'Grid EU' },
      { item: 2, total: 2, name: 'Grid EU · A' },
    ])
    const posts = c.server.requests('POST', '/backtests')
    expect(JSON.parse(posts[0].body).results.initial_deposit).toBe(5000)
    expect(posts[1].body).toBe(COMPONENT_BODY)
    const [portfolio] = c.server.requests('POST', '/portfolios')
    expect(portfolio.body).toBe(
      `{"name":"Mix","description":"two ways","content_hash":"${hex('Mix|101*1,102*0.5')}","items":[` +
        '{"cloud_backtest_id":101,"multiplier":1,"sort_order":0},{"cloud_backtest_id":102,"multiplier":0.5,"sort_order":1}]}',
    )
    expect(rowsOf(c.t, 'SELECT cloud_id FROM portfolios WHERE id = ?', pf)).toEqual([{ cloud_id: 103 }])
    expect(rowsOf(c.t, 'SELECT cloud_id FROM reports WHERE id = ?', report.id)).toEqual([{ cloud_id: 101 }])
  })

  it('reuses the link of a plain member and sends the component again on a repeated upload', async () => {
    const pf = await mixPortfolio((await gridStored()).id)
    await c.cloud.uploadPortfolioToCloud(pf)
    c.server.log.length = 0
    expect(await c.cloud.uploadPortfolioToCloud(pf)).toEqual({ cloud_id: 103, duplicate: true })
    expect(c.server.log.map((r) => `${r.method} ${r.path}`)).toEqual([
      'POST /api/studio/backtests',
      'POST /api/studio/portfolios',
    ])
    expect(rowsOf(c.t, 'SELECT cloud_id FROM portfolios WHERE id = ?', pf)).toEqual([{ cloud_id: 103 }])
  })

  it('stops at a filter that matches no trade and sends nothing of the portfolio after it', async () => {
    const report = await gridStored()
    const pf = await c.t.db.createPortfolio('Odd', null, [
      { reportId: report.id, multiplier: 1, sortOrder: 0, filterKind: 'comment', filterValue: 'Z' },
      { reportId: report.id, multiplier: 1, sortOrder: 1 },
    ])
    await expect(c.cloud.uploadPortfolioToCloud(pf)).rejects.toThrow('Grid EU · Z: no trades match filter comment=Z')
    expect(c.server.log).toEqual([])
  })

  it.each<[string, () => Promise<number>, string]>([
    ['a portfolio that is not stored', async () => 42, 'Portfolio #42 not found'],
    ['an empty portfolio', () => c.t.db.createPortfolio('Empty', null, []), 'Empty: portfolio is empty'],
  ])('fails for %s', async (_name, make, message) => {
    await expect(c.cloud.uploadPortfolioToCloud(await make())).rejects.toThrow(message)
  })

  it('fails for a member whose backtest is gone, after the members before it', async () => {
    const report = await gridStored()
    const gone = await gridStored('gone')
    const pf = await c.t.db.createPortfolio('Holes', null, [
      { reportId: report.id, multiplier: 1, sortOrder: 0 },
      { reportId: gone.id, multiplier: 1, sortOrder: 1 },
    ])
    c.t.sql.connection().exec('PRAGMA foreign_keys = OFF')
    c.t.sql.connection().prepare('DELETE FROM reports WHERE id = ?').run(gone.id)
    await expect(c.cloud.uploadPortfolioToCloud(pf)).rejects.toThrow(`Report #${gone.id} not found locally`)
    expect(c.server.requests('POST', '/backtests')).toHaveLength(1)
    expect(c.server.requests('POST', '/portfolios')).toHaveLength(0)
  })

  it('sends nothing without a stored key', async () => {
    const pf = await mixPortfolio((await gridStored()).id)
    await c.cloud.setApiKey('')
    await expect(c.cloud.uploadPortfolioToCloud(pf)).rejects.toMatchObject({ kind: 'unauthorized', message: 'No API key stored' })
    expect(c.server.log).toEqual([])
  })
})

describe('buildComponentUpload', () => {
  async function report(deposit: number | null = 5000): Promise<StoredReport> {
    return { ...(await gridStored()), deposit }
  }

  it('sends no leading deal without a funding deal, its balances still counted from the deposit', async () => {
    const deals = gridDeals().slice(1)
    const upload = await buildComponentUpload(await report(), deals, item({}), 1)
    expect(upload.deals.map((d) => d.deal_num)).toEqual([2, 3, 6, 7])
    expect(upload.results.total_deals).toBe(4)
    expect(upload.deals.map((d) => d.balance)).toEqual([4999, 5017.5, 5016.5, 4984.5])
  })

  it('gives no profit factor without losses, and counts a trade netting 0 as a loss', async () => {
    const deals = [
      leg({ dealId: 1, timeMs: 1000, comment: 'A' }),
      leg({ dealId: 2, timeMs: 2000, type: 'sell', direction: 'out', profit: 10 }),
      leg({ dealId: 3, timeMs: 3000, comment: 'A', commission: -1 }),
      leg({ dealId: 4, timeMs: 4000, type: 'sell', direction: 'out', profit: 1 }),
    ]
    const r = (await buildComponentUpload(await report(), deals, item({}), 1)).results
    expect([r.profit_trades, r.loss_trades, r.gross_loss, r.profit_factor]).toEqual([1, 1, 0, null])
  })

  it('sends a backtest without a deposit with initial deposit 0 and no drawdown percentage while the peak stays at 0', async () => {
    const losing = (await buildComponentUpload(await report(null), gridDeals(), item({ filter_value: 'B' }), 1)).results
    expect([losing.initial_deposit, losing.balance_dd_max, losing.balance_dd_max_pct, losing.balance_dd_abs]).toEqual([0, 24, 0, 24])
    const winningFirst = (await buildComponentUpload(await report(null), gridDeals(), item({}), 1)).results
    expect([winningFirst.balance_dd_max, winningFirst.balance_dd_max_pct]).toEqual([33, 188.5714])
  })

  it('matches a symbol filter on the opening, else the closing deal, else UNKNOWN', async () => {
    const deals = [
      leg({ dealId: 1, timeMs: 1000, symbol: null, direction: 'out', profit: 5 }),
      leg({ dealId: 2, timeMs: 2000, symbol: 'GBPUSD', direction: 'out', profit: 7 }),
    ]
    const unknown = await buildComponentUpload(await report(), deals, item({ filter_kind: 'symbol', filter_value: 'UNKNOWN' }), 1)
    expect(unknown.deals.map((d) => d.deal_num)).toEqual([1])
    expect(unknown.name).toBe('Grid EU · UNKNOWN')
    expect(unknown.results.total_deals).toBe(1)
  })

  describe('of a reversal split by comment', () => {
    // A long of comment A reversed by an in/out sell of comment B, whose short a later out closes:
    // A nets 12 - 0.5 - 1.5 - 0.2 = 9.8, B nets -4 - 1 = -5.
    const deals = [
      gridDeals()[0],
      leg({ dealId: 2, timeMs: 2000, commission: -0.5, comment: 'A' }),
      leg({ dealId: 3, timeMs: 3000, type: 'sell', direction: 'in/out', volume: 0.3, commission: -1.5, swap: -0.2, profit: 12, comment: 'B' }),
      leg({ dealId: 4, timeMs: 4000, direction: 'out', volume: 0.2, commission: -1, profit: -4, comment: 'x' }),
    ]
    const row = (d: CloudDeal) => [d.deal_num, d.type, d.direction, d.volume, d.commission, d.swap, d.profit, d.balance]

    it.each<[string, unknown[][]]>([
      ['A', [[1, 'balance', '', 0, 0, 0, 5000, 5000], [2, 'buy', 'in', 0.1, -0.5, 0, 0, 4999.5], [3, 'sell', 'out', 0.1, -1.5, -0.2, 12, 5009.8]]],
      ['B', [[1, 'balance', '', 0, 0, 0, 5000, 5000], [3, 'sell', 'in', 0.2, 0, 0, 0, 5000], [4, 'buy', 'out', 0.2, -1, 0, -4, 4995]]],
    ])('sends of component %s only the parts of the in/out deal that belong to it', async (value, expected) => {
      const upload = await buildComponentUpload(await report(), deals, item({ filter_value: value }), 1)
      expect(upload.deals.map(row)).toEqual(expected)
    })

    it.each(['A', 'B'])('gives component %s deals that add up to its own results when imported again', async (value) => {
      const upload = await buildComponentUpload(await report(), deals, item({ filter_value: value }), 1)
      const { results } = upload
      const trades = pairDeals(cloudBacktestToParsed({ cloud_id: 1, ...upload }).deals)
      expect(round2(upload.deals[upload.deals.length - 1].balance - (results.initial_deposit as number))).toBe(results.total_net_profit)
      expect([trades.length, round2(trades.reduce((s, t) => s + t.profit, 0))]).toEqual([results.total_trades, results.total_net_profit])
    })
  })

  it('keeps the costs of a deal added after a reversal with that deal, so the trades pair the same again', async () => {
    // a short reversed to a long, a buy added to it, both closed by one out
    const deals = [
      leg({ dealId: 2, timeMs: 1000, type: 'sell', volume: 0.01 }),
      leg({ dealId: 3, timeMs: 1000, direction: 'in/out', volume: 0.02 }),
      leg({ dealId: 4, timeMs: 1000, volume: 0.01, swap: -0.01 }),
      leg({ dealId: 5, timeMs: 2000, type: 'sell', direction: 'out', volume: 0.02, swap: -0.01 }),
    ]
    const upload = await buildComponentUpload(await report(), deals, item({ filter_kind: 'symbol', filter_value: 'EURUSD' }), 1)
    const shape = (t: Trade) => [t.type, t.volume, round2(t.profit)]
    expect(pairDeals(cloudBacktestToParsed({ cloud_id: 1, ...upload }).deals).map(shape)).toEqual(pairDeals(deals).map(shape))
    expect(pairDeals(deals).map(shape)).toEqual([
      ['sell', 0.01, 0],
      ['buy', 0.02, -0.02],
    ])
  })

  it.each<[Partial<StoredReport>, string | null, string]>([
    [{ name: 'Named' }, 'A', 'Named · A'],
    [{ name: null, expert: 'Grid' }, '', 'Grid · —'],
    [{ name: '', expert: '' }, null, '#7 · —'],
  ])('names the component of %j filtered by %j %s', (fields, value, name) => {
    expect(componentName({ id: 7, name: null, expert: null, ...fields }, value)).toBe(name)
  })
})

describe('the cloud store', () => {
  it('holds the component under the key that uploaded it', async () => {
    await c.cloud.uploadPortfolioToCloud(await mixPortfolio((await gridStored()).id))
    expect([...c.server.storeOf(KEY).backtests.keys()]).toEqual([101, 102])
  })
})
