// A portfolio is one account: money of members in different account currencies is never added,
// and money is shown in its account's currency.
import '../charts/uplotEnv'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { dollarsText, runMonteCarlo, signedDollars } from '../../src/analysis/monteCarlo'
import { expectedLine, finalHistogram, medianLine } from '../../src/analysis/monteCarloView'
import { equityCurveOption } from '../../src/analysis/pdfCharts'
import { formatPrintUsd, pdfKpiTiles, pdfStatCells } from '../../src/analysis/pdfReport'
import { printTradeRows } from '../../src/analysis/pdfTrades'
import { tradeColumnTitle } from '../../src/analysis/tradeColumns'
import { tooltipLines } from '../../src/charts/equityTooltip'
import { reconFigures } from '../../src/charts/reconTexts'
import type { EquityResult } from '../../src/charts/storedRecon'
import { portfolioTiles, portfolioTradeFigures } from '../../src/dashboard/portfolioOverview'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { currencyMark, moneyHeading } from '../../src/kit/figureFormat'
import { backtestCells, portfolioCells, portfolioCurrencies } from '../../src/lists/bottomPanel'
import { entryFigures } from '../../src/lists/sidebarList'
import { computeListStats } from '../../src/stats/listStats'
import { mixedCurrencies, portfolioCurrency } from '../../src/analysis/portfolioMembers'
import { heroFigures, overviewTiles, tradeFigures } from '../../src/dashboard/overviewFigures'
import { loadPortfolioView } from '../../src/dashboard/portfolioView'
import { formatAmount, formatMoney } from '../../src/kit/figureFormat'
import { backtestTexts } from '../../src/lists/backtestTexts'
import { fillPortfolioListStats } from '../../src/lists/portfolioFill'
import { formatWholeMoney } from '../../src/lists/portfolioEditor'
import { memberLine, portfolioLine } from '../../src/lists/portfolioList'
import { choiceCurrencies } from '../../src/optimizer/componentBuild'
import { optimizedReport } from '../../src/optimizer/optimizerSave'
import type { Deal } from '../../src/stats/records'
import type { ListStats } from '../../src/stats/records'
import { pairDeals } from '../../src/stats/pairing'
import { computeStats } from '../../src/stats/stats'
import { deal, utc } from '../fixtures/tradeFactory'
import { listRow } from '../lists/listRows'
import { openTestReportDb, parsedReport, type TestReportDb } from '../support/storedReports'

// One trade closed with `profit` on a deposit.
function oneTrade(profit: number, deposit: number): Deal[] {
  return [
    deal({ seq: 1, dealId: 1, orderId: 1, timeMs: utc('2024-03-04 09:00'), direction: 'in' }),
    deal({ seq: 2, dealId: 2, orderId: 1, timeMs: utc('2024-03-04 12:00'), type: 'sell', direction: 'out', profit, balance: deposit + profit }),
  ]
}

describe('money in its account currency', () => {
  it.each([
    ['USD', '+$10,100.00', '-$1,234.5'],
    [null, '+$10,100.00', '-$1,234.5'],
    ['eur', '+€10,100.00', '-€1,234.5'],
    ['JPY', '+¥10,100.00', '-¥1,234.5'],
    ['CHF', '+CHF 10,100.00', '-CHF 1,234.5'],
  ])('%s', (currency, money, amount) => {
    expect(formatMoney(10100, 2, currency)).toBe(money)
    expect(formatAmount(-1234.5, 1, currency)).toBe(amount)
  })

  it('one EUR backtest alone: its list row and its optimized copy are in euros', () => {
    const row = listRow(1, { currency: 'EUR', profit: 250 })
    expect(backtestTexts(row, undefined).pl).toBe('€250.00')
    const report = optimizedReport({ ...row, platform: 'mt5' }, [], 'comment', 5000)
    expect(report.meta.currency).toBe('EUR')
  })

  it.each([
    ['EUR', '€'],
    [null, '$'],
  ])('one %s backtest alone: its overview names its money in its currency', (currency, sign) => {
    const stats = computeStats(pairDeals(oneTrade(250, 10000)), 10000)
    const t = (key: string) => key
    const texts = [
      heroFigures(stats, 10000, t, currency).value,
      ...overviewTiles(stats, 10000, {}, null, t, currency).flatMap((tile) => [tile.value, ...tile.line.map((part) => part.text)]),
      ...tradeFigures(stats, t, currency).map((figure) => figure.value),
    ].join(' ')
    expect(texts).toContain(`+${sign}250.0`)
    expect(texts).toContain(`${sign}10,000`)
    expect(texts.includes('$')).toBe(sign === '$')
  })
})

describe('members of different account currencies', () => {
  let t: TestReportDb
  beforeEach(() => {
    t = openTestReportDb()
  })
  afterEach(() => t.sql.close())

  async function backtest(currency: string | null, deposit: number, profit: number): Promise<number> {
    const report = parsedReport(oneTrade(profit, deposit))
    return t.db.insertReport({ ...report, meta: { ...report.meta, currency, deposit } })
  }

  it.each([
    { name: 'USD and JPY', currencies: ['USD', 'JPY'], mixed: ['USD', 'JPY'], currency: null },
    { name: 'EUR twice', currencies: ['EUR', 'EUR'], mixed: [], currency: 'EUR' },
    { name: 'EUR and one that names none', currencies: ['EUR', null], mixed: [], currency: 'EUR' },
    { name: 'usd and USD', currencies: ['usd', 'USD'], mixed: [], currency: 'USD' },
  ])('$name', async ({ currencies, mixed, currency }) => {
    expect(mixedCurrencies(currencies)).toEqual(mixed)
    expect(portfolioCurrency(currencies)).toBe(currency)
    const ids = [await backtest(currencies[0], 10000, 100), await backtest(currencies[1], 1000000, 10000)]
    const portfolioId = await t.db.createPortfolio('Two accounts', null, [
      { reportId: ids[0], multiplier: 1, sortOrder: 0 },
      { reportId: ids[1], multiplier: 1, sortOrder: 1 },
    ])
    // the dashboard names them and stores no sum for the list
    const view = await loadPortfolioView(portfolioId, t.db)
    expect(view.mixed).toEqual(mixed)
    const [stored] = (await t.db.listPortfolios()).filter((p) => p.id === portfolioId)
    expect(stored.list_stats === null).toBe(mixed.length > 0)
    // the list's fill adds nothing either, and the row shows no sum
    const reports = await t.db.listReports()
    const items = (await t.db.listPortfolioItems()).filter((i) => i.portfolio_id === portfolioId)
    const stats = new Map<number, ListStats>()
    await fillPortfolioListStats([{ ...stored, list_stats: null }], items, reports, stats, t.db)
    expect(stats.has(portfolioId)).toBe(mixed.length === 0)
    const byId = new Map(reports.map((r) => [r.id, r]))
    const line = portfolioLine(stored, 2, stats.get(portfolioId), items.map((i) => byId.get(i.report_id)?.currency))
    expect(line.mixed).toEqual(mixed)
    expect(line.pl).toBe(mixed.length > 0 ? '—' : formatAmount(10100, 2, currency))
    // the optimizer over the same two backtests
    const choice = { mode: 'multi' as const, selection: ids, deepSplit: false, single: null, splitKind: 'comment' as const }
    expect(choiceCurrencies(choice, byId)).toEqual(mixed)
  })
})

describe('every money view in its account currency', () => {
  let t: TestReportDb
  beforeEach(() => {
    t = openTestReportDb()
  })
  afterEach(() => t.sql.close())

  const en = (key: string) => i18nInstance.global.t(key)

  // Every money text of the views a backtest or a portfolio shows beyond its list row and the
  // backtest's overview: the portfolio overview, the print, Monte Carlo, the equity chart, the
  // trades table's heading, the bottom panel and the sidebar.
  function moneyTexts(currency: string | null, bottom: string[]): string {
    const trades = pairDeals(oneTrade(250, 10000))
    const stats = computeStats(trades, 10000)
    const recon: EquityResult = {
      points: [],
      bars: 10,
      max_eq_dd: 120,
      max_eq_dd_pct: 1.2,
      min_equity: 9880,
      quality_pct: 100,
      bars_covered: 10,
      bars_expected: 10,
    }
    const mc = runMonteCarlo({ sample: [250, -100], deposit: 10000, trades: 20, sims: 50, method: 'bootstrap', ruinPct: 50, target: null, random: () => 0.3 })
    const axis = equityCurveOption(10000, 1, currency).axes![1]!.values as (u: unknown, splits: number[]) => string[]
    const curve = { xs: [0, 1], ys: [-120, -120] }
    const view = { equity: [[], []], own: [], drawdown: curve, volume: null, slider: curve, full: null }
    const tip = tooltipLines(1, { specs: [], view, hasRecon: true, drawdownMode: 'usd', currency } as never, {
      balance: 'Balance',
      equity: 'Equity',
      equityPending: '',
      volume: 'Volume',
    })
    return [
      ...portfolioTiles(stats, 10000, { dd: 120, pct: 1.2, quality: 100 }, en, currency).flatMap((tile) => [tile.value, ...tile.line.map((p) => p.text)]),
      ...portfolioTradeFigures(stats, en, currency).map((f) => f.value),
      formatPrintUsd(stats.netProfit, 2, currency),
      ...pdfKpiTiles(stats, 10000, en, currency).map((c) => c.value),
      ...pdfStatCells(stats, en, currency).map((c) => c.value),
      ...printTradeRows(trades, stats, true, currency).flatMap((row) => row.map((c) => c.text)),
      ...axis(null, [9800, 10250]),
      moneyHeading(en('dashboard.monthly'), currency),
      ...finalHistogram(mc, currency).labels,
      expectedLine(mc, currency),
      medianLine(mc, currency),
      signedDollars(mc.mean, currency),
      dollarsText(mc.analytics.p50Final, currency),
      ...tip.flatMap((line) => line.parts.map((p) => p.text)),
      reconFigures(recon, 'en', currency).dd,
      currencyMark(currency),
      tradeColumnTitle('pl', en, currency),
      ...bottom,
    ].join(' ')
  }

  async function backtest(currency: string | null): Promise<number> {
    const report = parsedReport(oneTrade(250, 10000))
    return t.db.insertReport({ ...report, meta: { ...report.meta, currency, deposit: 10000 } })
  }

  it.each([
    { name: 'one EUR backtest', members: ['EUR'], sign: '€' },
    { name: 'one JPY backtest', members: ['JPY'], sign: '¥' },
    { name: 'a portfolio of EUR members', members: ['EUR', 'EUR'], sign: '€' },
    { name: 'one USD backtest', members: ['USD'], sign: '$' },
    { name: 'one backtest naming no currency', members: [null], sign: '$' },
  ])('$name', async ({ members, sign }) => {
    const ids = []
    for (const c of members) ids.push(await backtest(c))
    const reports = await t.db.listReports()
    const listStats = computeListStats(pairDeals(oneTrade(250, 10000)), 10000)
    let currency: string | null
    let bottom: string[]
    if (ids.length === 1) {
      const [row] = reports
      currency = row!.currency
      bottom = [...backtestCells(row!, listStats).map((c) => c.text), entryFigures(row!).profit]
    } else {
      const portfolioId = await t.db.createPortfolio(
        'One account',
        null,
        ids.map((reportId, i) => ({ reportId, multiplier: 1, sortOrder: i })),
      )
      currency = (await loadPortfolioView(portfolioId, t.db)).currency
      const items = await t.db.listPortfolioItems()
      const [stored] = await t.db.listPortfolios()
      bottom = portfolioCells(stored!, '2', listStats, portfolioCurrencies(items, reports).get(portfolioId)).map((c) => c.text)
    }
    const texts = moneyTexts(currency, bottom)
    expect(texts).toContain(`${sign}10,000`)
    expect(texts).toContain(`${sign}250.00`)
    expect(texts).toContain(`P&L ${sign}`)
    expect(texts.includes('$')).toBe(sign === '$')
  })
})

describe('the portfolio list and the portfolio editor in the account currency', () => {
  let t: TestReportDb
  beforeEach(() => {
    t = openTestReportDb()
  })
  afterEach(() => t.sql.close())

  // A win of 250 and a loss of 100 on 10,000, so that every money cell has a figure.
  function winAndLoss(): Deal[] {
    return [
      ...oneTrade(250, 10000),
      deal({ seq: 3, dealId: 3, orderId: 2, timeMs: utc('2024-03-05 09:00'), direction: 'in' }),
      deal({ seq: 4, dealId: 4, orderId: 2, timeMs: utc('2024-03-05 12:00'), type: 'sell', direction: 'out', profit: -100, balance: 10150 }),
    ]
  }

  it.each([
    { name: 'two EUR members', members: ['EUR', 'EUR'], sign: '€' },
    { name: 'two JPY members', members: ['JPY', 'JPY'], sign: '¥' },
    { name: 'two GBP members', members: ['GBP', 'GBP'], sign: '£' },
    { name: 'two USD members', members: ['USD', 'USD'], sign: '$' },
    { name: 'two members naming none', members: [null, null], sign: '$' },
  ])('$name', async ({ members, sign }) => {
    const ids: number[] = []
    for (const currency of members) {
      const report = parsedReport(winAndLoss())
      ids.push(await t.db.insertReport({ ...report, meta: { ...report.meta, currency, deposit: 10000 } }))
    }
    const portfolioId = await t.db.createPortfolio(
      'One account',
      null,
      ids.map((reportId, i) => ({ reportId, multiplier: 1, sortOrder: i })),
    )
    const reports = await t.db.listReports()
    const items = (await t.db.listPortfolioItems()).filter((i) => i.portfolio_id === portfolioId)
    const [stored] = (await t.db.listPortfolios()).filter((p) => p.id === portfolioId)
    const stats = new Map<number, ListStats>()
    await fillPortfolioListStats([{ ...stored!, list_stats: null }], items, reports, stats, t.db)
    const byId = new Map(reports.map((r) => [r.id, r]))
    const own = computeListStats(pairDeals(winAndLoss()), 10000)
    const line = portfolioLine(stored!, 2, stats.get(portfolioId), items.map((i) => byId.get(i.report_id)?.currency))
    const texts = [
      line.pl,
      ...line.cells.map((c) => c.text),
      ...items.flatMap((i) => {
        const member = memberLine(i, byId.get(i.report_id), own)
        return [member.pl, ...member.cells.map((c) => c.text)]
      }),
      // the editor's offer list
      ...reports.map((r) => formatWholeMoney(r.profit, r.currency)),
    ]
    const moneyCols = ['ddusd', 'avgw', 'avgl']
    for (const c of line.cells.filter((c) => moneyCols.includes(c.col))) expect(c.text).toMatch(new RegExp(`^-?\\${sign}\\d`))
    expect(line.pl).toBe(`${sign}300.00`)
    // each member's own net, its average loss, and its offer (the report's own profit line)
    expect(texts).toContain(`${sign}150.00`)
    expect(texts).toContain(`-${sign}100.0`)
    expect(texts).toContain(`${sign}1,235`)
    expect(texts.join(' ').includes('$')).toBe(sign === '$')
  })
})
