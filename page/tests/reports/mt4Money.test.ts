// The money of MetaTrader 4 closes: each order's step in the printed balance, and a close printed
// with a minus sign a loss.
import { describe, expect, it } from 'vitest'
import { mergedTrades, scaledTrade } from '../../src/analysis/portfolioMembers'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { checkWhole } from '../../src/reports/wholeReport'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import { computeStats } from '../../src/stats/stats'
import { mt4Page } from '../fixtures/reportHtml'

const DEPOSIT = 10000

// Closed orders, each closed a day after the last, with its printed result and balance.
function report(closes: [string, string][], figures: string[][] = [['Initial deposit', '10000.00']]) {
  const orders = closes.flatMap(([result, balance], i) => {
    const day = String(i + 1).padStart(2, '0')
    return [
      [String(2 * i + 1), `2024.03.${day} 10:00`, 'buy', String(i + 1), '0.10', '1.1000', '0', '0', '', ''],
      [String(2 * i + 2), `2024.03.${day} 18:00`, 'close', String(i + 1), '0.10', '1.1001', '0', '0', result, balance],
    ]
  })
  return parseMt4Report(mt4Page(figures, orders))
}

function closeMoney(closes: [string, string][], figures?: string[][]): number[] {
  return report(closes, figures)
    .deals.filter((d) => d.direction === 'out')
    .map((d) => d.profit)
}

describe('MetaTrader 4 money follows the printed balance', () => {
  it.each<{ name: string; closes: [string, string][]; figures?: string[][]; money: number[]; net: number }>([
    {
      name: 'three wins of 1.006 printed 1.01',
      closes: [
        ['1.01', '10001.01'],
        ['1.01', '10002.01'],
        ['1.01', '10003.02'],
      ],
      money: [1.01, 1, 1.01],
      net: 3.02,
    },
    {
      name: 'three losses of 1.004 printed -1.00',
      closes: [
        ['-1.00', '9999.00'],
        ['-1.00', '9997.99'],
        ['-1.00', '9996.99'],
      ],
      money: [-1, -1.01, -1],
      net: -3.01,
    },
    {
      name: 'a balance left blank keeps its printed profit and the steps go on from the last balance',
      closes: [
        ['2.50', '10002.50'],
        ['1.01', ''],
        ['1.01', '10004.51'],
      ],
      money: [2.5, 1.01, 1],
      net: 4.51,
    },
    {
      name: 'a balance more than a cent off its step keeps the printed profit',
      closes: [
        ['5.00', '10005.00'],
        ['3.00', '10010.00'],
      ],
      money: [5, 3],
      net: 8,
    },
    {
      name: 'no deposit read: the first close keeps its printed profit',
      closes: [
        ['1.01', '10001.01'],
        ['1.01', '10002.01'],
      ],
      figures: [],
      money: [1.01, 1],
      net: 2.01,
    },
  ])('$name', ({ closes, figures, money, net }) => {
    expect(closeMoney(closes, figures)).toEqual(money)
    const trades = pairDeals(report(closes, figures).deals)
    const stats = computeStats(trades, DEPOSIT)
    expect(stats.netProfit).toBe(net)
    expect(stats.finalBalance).toBe(DEPOSIT + net)
    expect(stats.equityCurve[stats.equityCurve.length - 1].balance).toBe(DEPOSIT + net)
    expect(computeListStats(trades, DEPOSIT).pl).toBe(net)
  })

  it('agrees with the summary and the last balance where the printed profits add up otherwise', () => {
    const closes: [string, string][] = [
      ['1.01', '10001.01'],
      ['1.01', '10002.01'],
      ['1.01', '10003.02'],
    ]
    const figures = [
      ['Initial deposit', '10000.00'],
      ['Total net profit', '3.02'],
      ['Total trades', '3'],
    ]
    const parsed = report(closes, figures)
    const checked = checkWhole(mt4Page(figures, []), parsed)
    expect(checked.errors).toEqual([])
    const stats = computeStats(pairDeals(parsed.deals), DEPOSIT)
    expect([stats.netProfit, stats.finalBalance]).toEqual([parsed.stats.total_net_profit, 10003.02])
  })
})

describe('a MetaTrader 4 close printed with a minus sign', () => {
  it.each<{ name: string; result: string; balance: string; loss: boolean; money: number }>([
    { name: '"-0.00" with no step in the balance', result: '-0.00', balance: '10010.00', loss: true, money: 0 },
    { name: '"−0.00" with a typographic minus', result: '\u22120.00', balance: '10010.00', loss: true, money: 0 },
    { name: '"-0.00" whose balance steps down a cent', result: '-0.00', balance: '10009.99', loss: true, money: -0.01 },
    { name: '"-0.01" whose balance does not step', result: '-0.01', balance: '10010.00', loss: true, money: 0 },
    { name: 'a plain "0.00"', result: '0.00', balance: '10010.00', loss: false, money: 0 },
    { name: '"0.01" whose balance does not step', result: '0.01', balance: '10010.00', loss: false, money: 0 },
  ])('$name', ({ result, balance, loss, money }) => {
    const closes: [string, string][] = [
      ['10.00', '10010.00'],
      [result, balance],
      ['-5.00', `${(Number(balance) - 5).toFixed(2)}`],
    ]
    const trades = pairDeals(report(closes).deals)
    const stats = computeStats(trades, DEPOSIT)
    const [wins, losses] = loss ? [1, 2] : [2, 1]
    expect([stats.wins, stats.losses]).toEqual([wins, losses])
    expect([...stats.bySymbol.values()].map((s) => [s.wins, s.losses])).toEqual([[wins, losses]])
    expect(stats.byMonth.get('2024-03')).toMatchObject({ win: wins, loss: losses })
    expect(stats.maxConsecLosses).toBe(loss ? 2 : 1)
    expect(stats.longWonPct).toBe(Math.round((wins / 3) * 10000) / 100)
    expect(computeListStats(trades, DEPOSIT).winRate).toBe(Math.round((wins / 3) * 10000) / 100)
    // the money itself stays as the balance proves it
    expect(stats.netProfit).toBe(Math.round((10 + money - 5) * 100) / 100)
    expect(stats.grossLoss).toBe(Math.round((money < 0 ? money - 5 : -5) * 100) / 100)
    // and a portfolio of the backtest counts the same
    const member = { reportId: 1, name: 'A', color: '', multiplier: 2, deposit: DEPOSIT, trades: trades.map((t) => scaledTrade(t, 2, 'A', 1)) }
    expect(computeStats(mergedTrades([member]), DEPOSIT).losses).toBe(losses)
  })
})
