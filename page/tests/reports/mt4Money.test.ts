// The money of MetaTrader 4 closes: each order's step in the printed balance, and a close printed
// with a minus sign a loss.
import { describe, expect, it } from 'vitest'
import { mergedTrades, scaledTrade } from '../../src/analysis/portfolioMembers'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { checkWhole } from '../../src/reports/wholeReport'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import { centsOf, round2 } from '../../src/stats/rounding'
import { formatFixed } from '../../src/kit/figureFormat'
import { readFixture } from '../fixtures/readFixture'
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

describe('MetaTrader 4 money reads as its printed rows and balances', () => {
  it.each<{ name: string; closes: [string, string][]; figures?: string[][]; money: number[]; net: number }>([
    {
      name: 'three wins of 1.006 printed 1.01',
      closes: [
        ['1.01', '10001.01'],
        ['1.01', '10002.01'],
        ['1.01', '10003.02'],
      ],
      money: [1.01, 1.01, 1.01],
      net: 3.02,
    },
    {
      name: 'three losses of 1.004 printed -1.00',
      closes: [
        ['-1.00', '9999.00'],
        ['-1.00', '9997.99'],
        ['-1.00', '9996.99'],
      ],
      money: [-1, -1, -1],
      net: -3.01,
    },
    {
      name: 'a balance left blank keeps its printed profit and the steps go on from the last balance',
      closes: [
        ['2.50', '10002.50'],
        ['1.01', ''],
        ['1.01', '10004.51'],
      ],
      money: [2.5, 1.01, 1.01],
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
      money: [1.01, 1.01],
      net: 2.01,
    },
  ])('$name', ({ closes, figures, money, net }) => {
    // each close reads as its printed row, the net and the balances as the printed balance
    expect(closeMoney(closes, figures).map(round2)).toEqual(money)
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

// Every MetaTrader 4 report, as the terminal prints it: each close's money reads as its printed
// row, and the deposit and the money so far as the printed balance after it.
describe('MetaTrader 4 rows and balances both as printed', () => {
  // The terminal's orders table from exact results: each row and each balance rounded to the cent.
  function printedOrders(seed: number, count: number): string {
    let s = seed
    const random = () => (s = (s * 16807) % 2147483647) / 2147483647
    let exact = DEPOSIT
    const orders: string[][] = []
    for (let i = 0; i < count; i++) {
      // results in tenths of a cent, a few of them under half a cent either way
      const result = i % 17 === 5 ? -0.004 : i % 23 === 7 ? 0.003 : Math.round((random() - 0.45) * 400000) / 1000
      exact += result
      const day = `2024.${String(1 + Math.floor(i / 28)).padStart(2, '0')}.${String(1 + (i % 28)).padStart(2, '0')}`
      orders.push([String(2 * i + 1), `${day} 10:00`, 'buy', String(i + 1), '0.10', '1.1000', '0', '0', '', ''])
      orders.push([String(2 * i + 2), `${day} 18:00`, 'close', String(i + 1), '0.10', '1.1001', '0', '0', result.toFixed(2), exact.toFixed(2)])
    }
    return mt4Page([['Initial deposit', '10000.00']], orders)
  }

  // The printed result and balance of each close, read from the report's cells.
  function printed(html: string): { result: string; balance: string }[] {
    const doc = new DOMParser().parseFromString(html, 'text/html')
    const closing = /^(close|close at stop|swap close|t\/p|s\/l|stop loss|take profit)$/i
    return [...doc.querySelectorAll('tr')]
      .map((row) => [...row.querySelectorAll('td')].map((td) => (td.textContent ?? '').trim()))
      .filter((cells) => cells.length >= 10 && closing.test(cells[2]) && !['', '-'].includes(cells[8]) && / \d\d:\d\d/.test(cells[1]) && cells[3] !== '0')
      .map((cells) => ({ result: cells[8], balance: cells[9] }))
  }

  // `adding`: how many closes the balance column follows before a balance that does not add up
  it.each([
    ['mt4-en.html (a cancelled order moves the balance)', readFixture('mt4-en.html'), 4],
    ['mt4-close-at-stop-en.html', readFixture('mt4-close-at-stop-en.html'), Infinity],
    ['mt4-swap-en.html', readFixture('mt4-swap-en.html'), Infinity],
    ['mt4-ru-utf16le.html', readFixture('mt4-ru-utf16le.html'), Infinity],
    ['a report of 150 closes in fractions of a cent', printedOrders(7, 150), Infinity],
    ['a report of 150 other closes in fractions of a cent', printedOrders(4242, 150), Infinity],
  ])('%s', (_, html, adding) => {
    const report = parseMt4Report(html)
    const rows = printed(html)
    const closes = report.deals.filter((d) => d.direction === 'out')
    expect(closes.length).toBe(rows.length)
    const deposit = report.meta.deposit!
    const number = (text: string) => Number(text.replace(/\s/g, '').replace('\u2212', '-'))
    // the trades table: each trade's money as its row, a "-0.00" a loss
    expect(closes.map((d) => formatFixed(d.profit, 2))).toEqual(rows.map((r) => formatFixed(number(r.result), 2)))
    expect(closes.map((d) => d.profit < 0)).toEqual(rows.map((r) => /^[-\u2212]/.test(r.result)))
    // the balance after each close
    let cents = 0
    const balances = closes.map((d) => formatFixed(deposit + (cents += centsOf(d.profit)) / 100, 2))
    expect(balances.slice(0, adding)).toEqual(rows.slice(0, adding).map((r) => formatFixed(number(r.balance), 2)))
    // figures of one trade read as its row; the net and the last balance as the printed balance
    const trades = pairDeals(report.deals)
    const stats = computeStats(trades, deposit)
    const results = rows.map((r) => number(r.result))
    const losses = results.filter((r, i) => /^[-\u2212]/.test(rows[i].result))
    expect([stats.maxWin, stats.maxLoss]).toEqual([Math.max(...results.filter((r) => r >= 0)), losses.length > 0 ? Math.min(...losses) : 0])
    if (adding < rows.length) return
    const last = number(rows[rows.length - 1].balance)
    expect([stats.finalBalance, stats.netProfit, computeListStats(trades, deposit).pl]).toEqual([last, round2(last - deposit), round2(last - deposit)])
    expect(stats.equityCurve.slice(1).map((p) => p.balance)).toEqual(rows.map((r) => number(r.balance)))
  })
})
