// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { mergedTrades } from '../../src/analysis/portfolioMembers'
import { filteredMembers, loadPortfolioView, periodText, portfolioFigures } from '../../src/dashboard/portfolioView'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import { members, storeBacktest } from '../support/portfolioFixtures'
import { openTestReportDb, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

const storedFigures = (id: number) => rowsOf(t, 'SELECT list_stats FROM portfolios WHERE id = ?', id)[0].list_stats

async function twoBacktests() {
  const a = await storeBacktest(t, [{ profit: 100, day: 0, symbol: 'EURUSD', comment: 'alpha' }, { profit: -30, day: 2, symbol: 'XAUUSD' }], 10000, 'Alpha')
  const b = await storeBacktest(t, [{ profit: 50, day: 1, symbol: 'GBPUSD' }], 4000, 'Beta')
  return [a, b]
}

describe('loading a portfolio for its dashboard', () => {
  it('reads its members in order and stores its list figures from every member’s trades', async () => {
    const [a, b] = await twoBacktests()
    const p = await t.db.createPortfolio('Blend', 'two', members([a, { multiplier: 2 }], b))
    const view = await loadPortfolioView(p, t.db)
    expect(view.portfolio).toMatchObject({ id: p, name: 'Blend' })
    expect(view.members.map((m) => [m.name, m.multiplier, m.deposit, m.trades.length])).toEqual([
      ['Alpha', 2, 20000, 2],
      ['Beta', 1, 4000, 1],
    ])
    expect(JSON.parse(storedFigures(p) as string)).toMatchObject({ pl: 190, trades: 3 })
    expect(view.figuresChanged).toBe(true)
    expect((await loadPortfolioView(p, t.db)).figuresChanged).toBe(false)
  })

  it('shows the members it could read but stores no figures from an incomplete set', async () => {
    const [a, b] = await twoBacktests()
    const p = await t.db.createPortfolio('Blend', null, members(a, b))
    await t.db.setPortfolioListStats(p, '{"pl":1}')
    const getDeals = t.db.getDeals
    const db = { ...t.db, getDeals: async (id: number) => (id === a ? Promise.reject('disk I/O error') : getDeals(id)) }
    const view = await loadPortfolioView(p, db)
    expect(view.members.map((m) => [m.name, m.color])).toEqual([['Beta', '#f59e0b']])
    expect([storedFigures(p), view.figuresChanged]).toEqual(['{"pl":1}', false])
  })

  it('reads the stored reconstruction, and ignores one that does not parse', async () => {
    const [a] = await twoBacktests()
    const p = await t.db.createPortfolio('One', null, members(a))
    const recon = { points: [[1, 10000, 9990]], bars: 1, max_eq_dd: 55.5, max_eq_dd_pct: 0.55, min_equity: 9990, quality_pct: 98, bars_covered: 1, bars_expected: 1 }
    await t.db.setPortfolioEquityRecon(p, JSON.stringify(recon))
    const view = await loadPortfolioView(p, t.db)
    expect(view.storedRecon).toEqual(recon)
    expect(view.reconSummary).toEqual({ dd: 55.5, pct: 0.55, quality: 98 })
    for (const text of ['{"points":"x"}', 'not json', '[]']) {
      await t.db.setPortfolioEquityRecon(p, text)
      expect((await loadPortfolioView(p, t.db)).reconSummary).toBeNull()
    }
  })

  it('answers no portfolio for an id that has none and stores nothing for it or for an empty one', async () => {
    const empty = await t.db.createPortfolio('Empty', null, [])
    expect((await loadPortfolioView(404, t.db)).portfolio).toBeNull()
    const view = await loadPortfolioView(empty, t.db)
    expect([view.members, storedFigures(empty)]).toEqual([[], null])
  })
})

describe('the portfolio figures', () => {
  it('start from the members’ deposits or the custom balance and leave the stored figures alone', async () => {
    const [a, b] = await twoBacktests()
    const p = await t.db.createPortfolio('Blend', null, members(a, b))
    const view = await loadPortfolioView(p, t.db)
    const merged = mergedTrades(view.members)
    const plain = portfolioFigures(merged, view.members, defaultAnalysisSettings())
    expect([plain.startBalance, plain.stats.netProfit, plain.stats.finalBalance]).toEqual([14000, 120, 14120])
    const custom = portfolioFigures(merged, view.members, { ...defaultAnalysisSettings(), customBalance: 1000, lotNormalize: true, defaultLot: 1 })
    expect([custom.startBalance, custom.stats.netProfit, custom.stats.returnPct, custom.plMap.size]).toEqual([1000, 120, 12, 0])
    const onlyEur = { ...defaultAnalysisSettings(), symbols: ['EURUSD'] }
    expect(portfolioFigures(merged, view.members, onlyEur).filtered.map((tr) => [tr.member, tr.ticket])).toEqual([['Alpha', 1]])
    expect(filteredMembers(view.members, onlyEur).map((m) => m.trades.map((tr) => tr.symbol))).toEqual([['EURUSD'], []])
    expect(JSON.parse(storedFigures(p) as string).pl).toBe(120)
  })

  it.each([
    [[], '—'],
    [
      [
        { openTimeMs: Date.UTC(2024, 0, 5, 23), closeTimeMs: Date.UTC(2024, 0, 6, 1) },
        { openTimeMs: Date.UTC(2023, 11, 30), closeTimeMs: Date.UTC(2024, 1, 2) },
      ],
      '2024-01-05 – 2024-02-02',
    ],
  ])('show the period of %j as %j', (trades, text) => {
    expect(periodText(trades as never)).toBe(text)
  })
})
