import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Deal } from '../../src/stats/records'
import { parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'
import { deal } from '../fixtures/tradeFactory'
import { closeDb, useFreshDb } from '../lists/testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

const { applyPortfolioProposal, resolvePortfolioProposal } = await import('../../src/settings/portfolioProposal')
const { applyBacktestProposal, checkBacktestProposal } = await import('../../src/settings/backtestProposal')

let t: TestReportDb
const events: string[] = []
const listen = (e: Event) => events.push(e.type)

beforeEach(async () => {
  t = await useFreshDb()
  events.length = 0
  window.addEventListener('lrv-reports-changed', listen)
  window.addEventListener('lrv-portfolios-changed', listen)
})
afterEach(() => {
  window.removeEventListener('lrv-reports-changed', listen)
  window.removeEventListener('lrv-portfolios-changed', listen)
  closeDb()
})

async function storeReport(deals: Deal[] = [], meta: Partial<ReturnType<typeof parsedReport>['meta']> = {}, name?: string) {
  const report = parsedReport(deals)
  Object.assign(report.meta, meta)
  return t.db.insertReport(report, { name: name ?? null })
}

const portfolioProposal = (items: Array<[number, number]>) => ({
  kind: 'lrv-studio.portfolio-proposal' as const,
  name: 'Claude mix',
  items: items.map(([report_id, multiplier]) => ({ report_id, multiplier, label: `#${report_id}` })),
})

describe('a portfolio proposal', () => {
  it('resolves in proposal order and is created with the found members only', async () => {
    const first = await storeReport([], {}, 'Named run')
    const gone = await storeReport()
    const third = await storeReport([], { expert: null })
    await t.db.deleteReport(gone)
    const resolved = await resolvePortfolioProposal(portfolioProposal([[third, 2], [gone, 1], [first, 0.5]]))
    expect(resolved.resolved).toEqual([
      { report_id: third, label: `#${third}`, localName: `#${third}`, multiplier: 2 },
      { report_id: first, label: `#${first}`, localName: 'Named run', multiplier: 0.5 },
    ])
    expect(resolved.missing).toEqual([gone])

    const id = await applyPortfolioProposal(resolved)
    expect(rowsOf(t, 'SELECT name, description FROM portfolios WHERE id = ?', id)).toEqual([
      { name: 'Claude mix', description: 'Imported from Claude Code' },
    ])
    expect(
      rowsOf(t, 'SELECT report_id, multiplier, sort_order, filter_kind, filter_value FROM portfolio_items WHERE portfolio_id = ? ORDER BY sort_order', id),
    ).toEqual([
      { report_id: third, multiplier: 2, sort_order: 0, filter_kind: null, filter_value: null },
      { report_id: first, multiplier: 0.5, sort_order: 1, filter_kind: null, filter_value: null },
    ])
    expect(events).toEqual(['lrv-portfolios-changed'])
  })

  it('whose backtests are all missing creates nothing', async () => {
    const resolved = await resolvePortfolioProposal(portfolioProposal([[41, 1], [42, 1]]))
    expect(resolved).toMatchObject({ resolved: [], missing: [41, 42] })
    await expect(applyPortfolioProposal(resolved)).rejects.toThrow('Нет ни одной позиции, найденной локально.')
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM portfolios')).toEqual([{ n: 0 }])
    expect(events).toEqual([])
  })
})

const T = Date.UTC(2024, 0, 2)
const sourceDeals: Deal[] = [
  deal({ dealId: 1, type: 'balance', direction: '', symbol: null, profit: 10000, balance: 10000, timeMs: T }),
  deal({ dealId: 2, orderId: 2, symbol: 'EURUSD', comment: 'grid', timeMs: T + 1000 }),
  deal({ dealId: 3, orderId: 3, symbol: 'USDJPY', direction: 'out', comment: '', profit: -5, timeMs: T + 2000 }),
  deal({ dealId: 4, orderId: 4, symbol: 'GBPUSD', direction: 'out', comment: null, profit: 12.5, timeMs: T + 3000 }),
  deal({ dealId: 5, orderId: 5, symbol: null, comment: 'trend', profit: 3, timeMs: T + 4000 }),
  deal({ dealId: 6, orderId: 6, symbol: 'EURUSD', direction: 'out', comment: 'grid', swap: -1.25, commission: -0.5, profit: 20, timeMs: T + 5000 }),
].map((d, seq) => ({ ...d, seq }))

const backtestProposal = (source: number, kind: string, keep: string[]) => ({
  kind: 'lrv-studio.backtest-proposal' as const,
  name: 'Majors only',
  source_report_id: source,
  filter: { kind, keep },
})

describe('a backtest proposal', () => {
  it('with a symbol filter keeps the balance deals and those symbols, under the proposed name', async () => {
    const source = await storeReport(sourceDeals, {}, 'Source run')
    const check = await checkBacktestProposal(backtestProposal(source, 'symbol', ['EURUSD', 'GBPUSD']))
    expect(check).toMatchObject({ sourceName: 'Source run', keptDealCount: 3, ok: true })
    expect(check.error).toBeUndefined()

    t.sql.calls.length = 0
    const id = await applyBacktestProposal(check)
    const [row] = rowsOf(t, 'SELECT * FROM reports WHERE id = ?', id)
    expect(row).toMatchObject({
      name: 'Majors only',
      source: 'optimizer',
      platform: 'mt5',
      broker_server: 'Demo-Server',
      expert: 'Crossing',
      symbol: 'EURUSD, GBPUSD',
      period: 'H1',
      date_from: '2024-01-01',
      date_to: '2024-03-31',
      deposit: 10000,
      currency: 'USD',
      stats_json: '{"inputs":{}}',
    })
    expect(rowsOf(t, 'SELECT seq, deal_id, symbol, swap, commission, profit FROM deals WHERE report_id = ? ORDER BY seq', id)).toEqual([
      { seq: 0, deal_id: 1, symbol: null, swap: 0, commission: 0, profit: 10000 },
      { seq: 1, deal_id: 2, symbol: 'EURUSD', swap: 0, commission: 0, profit: 0 },
      { seq: 2, deal_id: 4, symbol: 'GBPUSD', swap: 0, commission: 0, profit: 12.5 },
      { seq: 3, deal_id: 6, symbol: 'EURUSD', swap: -1.25, commission: -0.5, profit: 20 },
    ])
    // the name goes in with the row: no second statement gives it
    expect(t.sql.calls.some((c) => c.op === 'execute' && c.query.startsWith('UPDATE reports'))).toBe(false)
    expect(events).toEqual(['lrv-reports-changed'])
  })

  it.each([
    ['comment with the empty text', 'comment', [''], [1, 3, 4], 'EURUSD'],
    ['comment', 'comment', ['grid', 'trend'], [1, 2, 5, 6], 'EURUSD'],
    ['another kind, by symbol', 'magic', ['USDJPY'], [1, 3], 'EURUSD'],
    ['symbol, a deal without one as UNKNOWN', 'symbol', ['UNKNOWN'], [1, 5], 'UNKNOWN'],
    ['symbol, compared exactly', 'symbol', ['eurusd', 'GBPUSD '], null, null],
  ])('filtered by %s', async (_, kind, keep, kept, symbol) => {
    const source = await storeReport(sourceDeals)
    const check = await checkBacktestProposal(backtestProposal(source, kind, keep))
    if (kept === null) {
      expect(check).toMatchObject({ keptDealCount: 0, ok: false, error: 'После фильтра не осталось сделок.' })
      await expect(applyBacktestProposal(check)).rejects.toThrow('После фильтра не осталось сделок.')
      expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports')).toEqual([{ n: 1 }])
      return
    }
    expect(check.keptDealCount).toBe(kept.length - 1)
    const id = await applyBacktestProposal(check)
    expect(rowsOf(t, 'SELECT deal_id FROM deals WHERE report_id = ? ORDER BY seq', id).map((r) => r.deal_id)).toEqual(kept)
    expect(rowsOf(t, 'SELECT symbol FROM reports WHERE id = ?', id)).toEqual([{ symbol }])
  })

  it('whose source is missing cannot be created, nor once its source is deleted', async () => {
    expect(await checkBacktestProposal(backtestProposal(12, 'symbol', ['EURUSD']))).toMatchObject({
      sourceName: '#12',
      keptDealCount: 0,
      ok: false,
      error: 'Исходный бэктест #12 не найден локально.',
    })
    const source = await storeReport(sourceDeals, { expert: 'Grid EA' })
    const check = await checkBacktestProposal(backtestProposal(source, 'symbol', ['EURUSD']))
    expect(check.sourceName).toBe('Grid EA')
    await t.db.deleteReport(source)
    await expect(applyBacktestProposal(check)).rejects.toThrow('Исходный бэктест не найден.')
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports')).toEqual([{ n: 0 }])
  })

  it('that fails to be stored leaves nothing, so a retry makes exactly one copy', async () => {
    const source = await storeReport(sourceDeals)
    const check = await checkBacktestProposal(backtestProposal(source, 'symbol', ['EURUSD']))
    const conn = t.sql.connection()
    conn.exec("CREATE TRIGGER full_disk BEFORE INSERT ON deals BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
    await expect(applyBacktestProposal(check)).rejects.toThrow('database or disk is full')
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports')).toEqual([{ n: 1 }])
    conn.exec('DROP TRIGGER full_disk')
    const id = await applyBacktestProposal(check)
    expect(rowsOf(t, 'SELECT id, name FROM reports WHERE id <> ?', source)).toEqual([{ id, name: 'Majors only' }])
  })
})
