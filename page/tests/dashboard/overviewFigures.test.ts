import { describe, expect, it } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import {
  heroFigures,
  monthLines,
  overviewTiles,
  strategyFigures,
  symbolLines,
  tradeFigures,
  type Tile,
} from '../../src/dashboard/overviewFigures'
import type { ReconSummary } from '../../src/charts/storedRecon'
import type { ReportStats } from '../../src/reports/reportRecords'
import { monthlyTable } from '../../src/stats/monthly'
import { computeStats } from '../../src/stats/stats'
import { trade, utc } from '../fixtures/tradeFactory'

const t = (key: string) => i18nInstance.global.t(key)

// Deposit 1000: +100 and -50 in January, +30 and -20 in February; 37 days from the first open to
// the last close, the balance high after the first trade and never again (36 days of stagnation).
const trades = [
  trade({ ticket: 1, symbol: 'EURUSD', type: 'buy', openTimeMs: utc('2024-01-01 10:00'), closeTimeMs: utc('2024-01-02 10:00'), profit: 100 }),
  trade({ ticket: 2, symbol: 'GBPUSD', type: 'sell', openTimeMs: utc('2024-01-03 10:00'), closeTimeMs: utc('2024-01-04 10:00'), profit: -50 }),
  trade({ ticket: 3, symbol: 'EURUSD', type: 'buy', openTimeMs: utc('2024-02-01 10:00'), closeTimeMs: utc('2024-02-02 10:00'), profit: 30 }),
  trade({ ticket: 4, symbol: 'EURUSD', type: 'sell', openTimeMs: utc('2024-02-05 10:00'), closeTimeMs: utc('2024-02-07 10:00'), profit: -20 }),
]
const stats = computeStats(trades, 1000)
const tester = { sharpe_ratio: 1.25, ahpr_pct: 0.06, z_score: -0.61, z_probability: 45.86, ghpr: 1.0005, lr_correlation: 0.35, equity_dd_max: 55.1, equity_dd_max_pct: 0.55 }

function tileTexts(tiles: Tile[]) {
  return tiles.map((k) => [k.label, k.value, k.valueClass, k.line.map((p) => p.text).join('')])
}

describe('the overview figures', () => {
  it('shows the hero line of a small trade list', () => {
    const hero = heroFigures(stats, 1000, t)
    expect([hero.value, hero.valueClass]).toEqual(['+$60.0', 'pos'])
    expect(hero.rows.map((r) => [r.label, r.value, r.cls])).toEqual([
      ['Return', '6.00 %', 'pos'],
      ['Yearly avg % return', '59.23 %', 'pos'],
      ['Monthly avg % return', '4.94 %', 'pos'],
      ['CAGR', '77.75 %', 'pos'],
    ])
  })

  it('shows all fifteen tiles in order', () => {
    expect(tileTexts(overviewTiles(stats, 1000, tester, null, t))).toEqual([
      ['Start balance', '$1,000', '', 'Final balance $1,060'],
      ['Trades', '4', '', '2 wins · 2 losses'],
      ['Profit factor', '1.86', 'pos', ' $130 / $70'],
      ['Yearly avg profit', '+$592', 'pos', '59.2% / return'],
      ['Monthly avg profit', '+$49', 'pos', 'Daily avg profit +$1.62'],
      ['Return / DD', '1.20', 'pos', 'Exp. $15.00'],
      ['Win rate', '50.0%', 'pos', ' Short 0.0% · Long 100.0% '],
      ['Max Balance DD', '$50', 'neg', '5.00%'],
      ['Max Equity DD', '$55', 'neg', '0.55%'],
      ['Avg trade', '$15.00', '', 'Payout ratio (avg win/loss) 1.86'],
      ['Annual % / Max DD %', '11.85', '', '59.2% / 5.0% '],
      ['Sharpe', '1.25', '', ' AHPR 0.06% '],
      ['Z-Score', '-0.61', '', '45.9% prob.'],
      ['Stagnation', '36 d', '', '97.3% of period'],
      ['Max consecutive losses', '1', 'neg', ' $ -50.00'],
    ])
  })

  it('highlights the parts of the third lines the figures stand in', () => {
    const tiles = overviewTiles(stats, 1000, tester, null, t)
    expect(tiles[1].line.filter((p) => p.hl).map((p) => p.text)).toEqual(['2', '2'])
    expect(tiles.map((k) => k.tone).join('')).toBe('aacbcbbeedaddca')
  })

  it.each<[string, ReportStats, ReconSummary | null, string, string]>([
    ['the tester figure before a reconstruction', tester, null, '$55', '0.55%'],
    ['a dash when the tester states none', {}, null, '—', '—'],
    ['a dash for the percentage the tester lacks', { equity_dd_max: 55.1 }, null, '$55', '—'],
    ['the reconstruction once there is one', tester, { dd: 80.4, pct: 7.31, quality: 100 }, '$80', '7.31% · M1'],
    ['the quality beside the kind when under 100 %', tester, { dd: 80.4, pct: 7.31, quality: 99 }, '$80', '7.31% · M1 · MQ 99.0%'],
    ['no quality beside the kind when the core answered none', tester, { dd: 80.4, pct: 7.31, quality: null }, '$80', '7.31% · M1'],
    ['the tester figure when the reconstruction valued nothing', tester, { dd: null, pct: null, quality: 0 }, '$55', '0.55%'],
    ['the dash the tester gives when the reconstruction valued nothing', {}, { dd: null, pct: null, quality: 0 }, '—', '—'],
    ['a reconstruction from ticks named as such', tester, { dd: 80.4, pct: 7.31, quality: 100, kind: 'ticks' }, '$80', '7.31% · Ticks'],
    ['ticks that valued half the positions', tester, { dd: 166.2, pct: 1.66, quality: 50, kind: 'ticks' }, '$166', '1.66% · Ticks · MQ 50.0%'],
    ['a full quality beside its unconfirmed hours', tester, { dd: 80.4, pct: 7.31, quality: 100, kind: 'ticks', unconfirmed: 3 }, '$80', '7.31% · Ticks · MQ 100.0% · 3 hours'],
    ['a quality beside its unconfirmed M1 bars', tester, { dd: 80.4, pct: 7.31, quality: 99, unconfirmed: 1440 }, '$80', '7.31% · M1 · MQ 99.0% · 1,440 M1'],
  ])('fills the equity drawdown tile with %s', (_, report, recon, value, line) => {
    const tile = overviewTiles(stats, 1000, report, recon, t)[8]
    expect([tile.value, tile.line.map((p) => p.text).join('')]).toEqual([value, line])
  })

  it('marks the quality under 100 % as the chart does, and nothing else of the line', () => {
    const line = overviewTiles(stats, 1000, tester, { dd: 166.2, pct: 1.66, quality: 50, kind: 'ticks' }, t)[8].line
    expect(line.filter((p) => p.warn).map((p) => [p.text, p.hl])).toEqual([['50.0%', true]])
  })

  it('shows a dash for each tester figure the report lacks', () => {
    const tiles = overviewTiles(stats, 1000, { extra: { Bars: '1' } }, null, t)
    expect(tileTexts(tiles.slice(11, 13))).toEqual([
      ['Sharpe', '—', '', ' AHPR —% '],
      ['Z-Score', '—', '', '—% prob.'],
    ])
    expect(strategyFigures(stats, {}, t).slice(3).map((f) => f.value)).toEqual(['—', '—', '—'])
  })

  it('lists the strategy and trade figures', () => {
    expect(strategyFigures(stats, tester, t).map((f) => [f.label, f.value])).toEqual([
      ['Wins / losses ratio', '1.00'],
      ['Payout ratio (avg win/loss)', '1.86'],
      ['Expectancy', '15.00'],
      ['Z-Score', '-0.61'],
      ['GHPR', '1.0005'],
      ['LR Correlation', '0.35'],
    ])
    expect(tradeFigures(stats, t).map((f) => [f.label, f.value, f.cls])).toEqual([
      ['Wins', '2', 'pos'],
      ['Losses', '2', 'neg'],
      ['Gross profit', '$ 130.00', 'pos'],
      ['Gross loss', '$ -70.00', 'neg'],
      ['Average win', '$ 65.00', ''],
      ['Average loss', '$ -35.00', ''],
      ['Largest win', '$ 100.00', ''],
      ['Largest loss', '$ -50.00', ''],
      ['Max consecutive wins', '1 ($ 100.00)', ''],
      ['Max consecutive losses', '1 ($ -50.00)', ''],
      ['Avg consecutive wins', '1.0', ''],
      ['Avg consecutive losses', '1.0', ''],
    ])
  })

  it('lists the symbols in order of first appearance and the monthly row', () => {
    expect(symbolLines(stats)).toEqual([
      { symbol: 'EURUSD', trades: '3', winRate: '66.67 %', profitFactor: '6.50', netProfit: '110.00', netClass: 'pos' },
      { symbol: 'GBPUSD', trades: '1', winRate: '0.00 %', profitFactor: '0.00', netProfit: '-50.00', netClass: 'neg' },
    ])
    const [row] = monthLines(monthlyTable(stats.byMonth))
    expect(row.year).toBe(2024)
    expect(row.months.map((c) => c.text)).toEqual(['50.00', '10.00', '', '', '', '', '', '', '', '', '', ''])
    expect(row.ytd).toEqual({ text: '60.00', cls: 'pos' })
  })

  it('groups the thousands of the tables\' dollar figures as the tiles beside them do', () => {
    const large = computeStats(
      trades.map((k) => ({ ...k, profit: k.profit * 1000 })),
      1000000,
    )
    const figures = Object.fromEntries(tradeFigures(large, t).map((f) => [f.label, f.value]))
    expect(figures['Gross profit']).toBe('$ 130,000.00')
    expect(figures['Gross loss']).toBe('$ -70,000.00')
    expect(figures['Max consecutive losses']).toBe('1 ($ -50,000.00)')
    const losses = tileTexts(overviewTiles(large, 1000000, tester, null, t)).find((k) => k[0] === 'Max consecutive losses')
    expect(losses?.[3]).toBe(' $ -50,000.00')
    expect(symbolLines(large).map((s) => s.netProfit)).toEqual(['110,000.00', '-50,000.00'])
    const [row] = monthLines(monthlyTable(large.byMonth))
    expect([row.months[0].text, row.ytd.text]).toEqual(['50,000.00', '60,000.00'])
  })

  it('shows zeros without trades, no symbol table and no monthly rows', () => {
    const empty = computeStats([], 1000)
    expect(heroFigures(empty, 1000, t).value).toBe('$0.0')
    const tiles = tileTexts(overviewTiles(empty, 1000, {}, null, t))
    expect(tiles[0]).toEqual(['Start balance', '$1,000', '', 'Final balance $1,000'])
    expect(tiles[3]).toEqual(['Yearly avg profit', '$0', 'pos', '0.0% / return'])
    expect(tiles[13]).toEqual(['Stagnation', '0 d', '', '0.0% of period'])
    expect(symbolLines(empty)).toEqual([])
    expect(monthLines(monthlyTable(empty.byMonth))).toEqual([])
  })

  it('gives zero percentages for a start balance of 0 or less', () => {
    const broke = computeStats(trades, 0)
    expect(heroFigures(broke, 0, t).rows.map((r) => r.value)).toEqual(['0.00 %', '0.00 %', '0.00 %', '0.00 %'])
    // the drawdown over a deposit of 0 has no percentage to divide by
    expect(overviewTiles(broke, -5, {}, null, t)[10].value).toBe('—')
  })

  it('shows a dash, in no colour, for each ratio that has nothing to divide by', () => {
    const empty = computeStats([], 10000)
    const tiles = tileTexts(overviewTiles(empty, 10000, {}, null, t))
    expect([tiles[2], tiles[5], tiles[6], tiles[9], tiles[10]]).toEqual([
      ['Profit factor', '—', '', ' $0 / $0'],
      ['Return / DD', '—', '', 'Exp. —'],
      ['Win rate', '—', '', ' Short — · Long — '],
      ['Avg trade', '—', '', 'Payout ratio (avg win/loss) —'],
      ['Annual % / Max DD %', '—', '', '0.0% / 0.0% '],
    ])
    expect(strategyFigures(empty, {}, t).slice(1, 3).map((f) => f.value)).toEqual(['—', '—'])
  })

  it('keeps the ratios of a trade list that has them, and dashes only those it lacks', () => {
    // winners only: no drawdown to divide by and no loss to pay out against; no sells
    const winners = computeStats(trades.filter((x) => x.profit > 0), 1000)
    const tiles = tileTexts(overviewTiles(winners, 1000, {}, null, t))
    expect([tiles[2], tiles[5], tiles[6], tiles[9]]).toEqual([
      ['Profit factor', '999.99', 'pos', ' $130 / $0'],
      ['Return / DD', '—', '', 'Exp. $65.00'],
      ['Win rate', '100.0%', 'pos', ' Short — · Long 100.0% '],
      ['Avg trade', '$65.00', '', 'Payout ratio (avg win/loss) —'],
    ])
    // losers only: a profit factor of 0 and a win rate of 0 are measured, in the loss colour
    const losers = computeStats(trades.filter((x) => x.profit < 0), 1000)
    const lost = tileTexts(overviewTiles(losers, 1000, {}, null, t))
    expect([lost[2][1], lost[2][2], lost[6][1], lost[6][2]]).toEqual(['0.00', 'neg', '0.0%', 'neg'])
  })

  it('shows a profit factor of 999.99 without losses as it stands', () => {
    const winners = computeStats(trades.filter((x) => x.profit > 0), 1000)
    expect(overviewTiles(winners, 1000, {}, null, t)[2].value).toBe('999.99')
  })
})
