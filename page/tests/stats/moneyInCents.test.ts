// Money is added in cents before it is compared: a trade whose costs, split between its entry and
// its exit, take its whole profit breaks even and is a win, in the trades, the figures, the month
// table, the list figures and a portfolio.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { mergedTrades, scaledTrade, type PortfolioMember } from '../../src/analysis/portfolioMembers'
import { portfolioFigures } from '../../src/dashboard/portfolioView'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import { computeListStats } from '../../src/stats/listStats'
import { listStatsInSlices } from '../../src/stats/listStatsInSlices'
import { monthlyTable } from '../../src/stats/monthly'
import { pairDeals } from '../../src/stats/pairing'
import type { Deal } from '../../src/stats/records'
import { computeStats } from '../../src/stats/stats'
import { workSlices } from '../../src/kit/workSlices'
import { histories } from '../fixtures/dealHistory'
import { worldHedgingRuns } from '../fixtures/hedgingHistory'
import { DAY, deal } from '../fixtures/tradeFactory'

const DEPOSIT = 1000
const T0 = Date.UTC(2024, 0, 1, 9)

// One position per trade: [profit, entry commission, exit commission, exit swap], in cents.
type Planned = [profit: number, entry: number, exit: number, swap: number]

function dealsOf(plan: Planned[]): Deal[] {
  const deals: Deal[] = [deal({ dealId: 1, timeMs: T0, type: 'balance', direction: '', symbol: null, profit: DEPOSIT })]
  plan.forEach(([profit, entry, exit, swap], i) => {
    const timeMs = T0 + i * 11 * DAY
    const base = { orderId: 10 + i, volume: 0.1, price: 1.1 }
    deals.push(deal({ ...base, dealId: 10 + 2 * i, timeMs, type: 'buy', direction: 'in', commission: entry / 100 }))
    deals.push(deal({ ...base, dealId: 11 + 2 * i, timeMs: timeMs + 3600000, type: 'sell', direction: 'out', profit: profit / 100, commission: exit / 100, swap: swap / 100 }))
  })
  return deals
}

const round2 = (cents: number) => Math.round(cents) / 100

describe('money in cents', () => {
  it('counts a trade that breaks even after its costs as a win', async () => {
    // 0.30 - 0.10 - 0.20 is -2.8e-17 in binary fractions
    const deals = dealsOf([
      [30, -10, -20, 0],
      [1000, 0, 0, 0],
      [-500, 0, 0, 0],
    ])
    const trades = pairDeals(deals)
    expect(trades.map((t) => t.profit)).toEqual([0, 10, -5])
    const stats = computeStats(trades, DEPOSIT)
    expect([stats.wins, stats.winRate, stats.winsLossesRatio, stats.avgWin, stats.avgLoss]).toEqual([2, 66.67, 2, 5, -5])
    expect([stats.maxConsecWins, stats.longWonPct]).toEqual([2, 66.67])
    const list = computeListStats(trades, DEPOSIT)
    expect([list.winRate, list.wlRatio, list.avgWin, list.avgLoss]).toEqual([66.67, 2, 5, -5])
    expect(await listStatsInSlices(deals, DEPOSIT, workSlices())).toEqual(list)
    expect(stats.byMonth.get('2024-01')).toEqual({ pl: 5, win: 2, loss: 1 })
    expect(stats.byHour[9]).toEqual({ win: 10, loss: -5, count: 3 })
    expect(stats.bySymbol.get('EURUSD')?.avgWin).toBe(5)
  })

  it('holds the figures to whole-cent sums of generated trades whose costs are split between entry and exit', async () => {
    const cost = fc.integer({ min: -300, max: 0 })
    // a profit that the costs take whole, or a profit of its own
    const planned = fc.tuple(fc.integer({ min: -3000, max: 3000 }), cost, cost, fc.integer({ min: -150, max: 50 }), fc.boolean())
    const plans = fc.array(planned.map(([p, a, b, s, even]): Planned => [even ? -(a + b + s) : p, a, b, s]), { minLength: 1, maxLength: 30 })
    await fc.assert(
      fc.asyncProperty(plans, async (plan) => {
        const deals = dealsOf(plan)
        const nets = plan.map(([p, a, b, s]) => p + a + b + s)
        const wins = nets.filter((n) => n >= 0)
        const losses = nets.filter((n) => n < 0)
        const sum = (list: number[]) => list.reduce((x, y) => x + y, 0)
        const trades = pairDeals(deals)
        expect(trades.map((t) => Math.round(t.profit * 100))).toEqual(nets)
        const stats = computeStats(trades, DEPOSIT)
        expect([stats.wins, stats.losses, stats.netProfit, stats.grossProfit, stats.grossLoss]).toEqual([
          wins.length,
          losses.length,
          round2(sum(nets)),
          round2(sum(wins)),
          round2(sum(losses)),
        ])
        let peak = DEPOSIT * 100
        let balance = peak
        let dd = 0
        for (const n of nets) {
          balance += n
          peak = Math.max(peak, balance)
          dd = Math.max(dd, peak - balance)
        }
        expect([stats.maxDd, stats.finalBalance]).toEqual([round2(dd), round2(balance)])
        const months = new Map<string, number>()
        trades.forEach((t, i) => {
          const key = new Date(t.openTimeMs).toISOString().slice(0, 7)
          months.set(key, (months.get(key) ?? 0) + nets[i])
        })
        const table = new Map(monthlyTable(stats.byMonth).flatMap((row) => row.months.flatMap((v, m) => (v === null ? [] : [[`${row.year}-${String(m + 1).padStart(2, '0')}`, v]]))))
        expect(table).toEqual(new Map([...months].map(([k, c]) => [k, round2(c)])))
        const list = computeListStats(trades, DEPOSIT)
        expect(await listStatsInSlices(deals, DEPOSIT, workSlices())).toEqual(list)
        const member: PortfolioMember = { reportId: 1, name: 'A', color: '#000', multiplier: 1, deposit: DEPOSIT, trades: trades.map((t) => scaledTrade(t, 1, 'A')) }
        const portfolio = portfolioFigures(mergedTrades([member]), [member], defaultAnalysisSettings()).stats
        expect([portfolio.wins, portfolio.netProfit, portfolio.maxDd]).toEqual([wins.length, round2(sum(nets)), round2(dd)])
      }),
      { seed: 86_2026, numRuns: 300 },
    )
  })

  it('gives every trade of generated netting and hedging runs, in any currency, its money in whole cents, and counts its wins by them', () => {
    const whole = (amount: number) => amount === Math.round(amount * 100) / 100
    fc.assert(
      fc.property(histories, worldHedgingRuns, (netting, hedging) => {
        for (const deals of [netting.deals, hedging.deals]) {
          const trades = pairDeals(deals)
          for (const t of trades) expect([t.profit, t.commission, t.swap].every(whole), JSON.stringify(t)).toBe(true)
          expect(computeStats(trades, DEPOSIT).wins).toBe(trades.filter((t) => Math.round(t.profit * 100) >= 0).length)
        }
      }),
      { seed: 86_2027, numRuns: 200 },
    )
  })
})
