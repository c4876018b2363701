import { describe, expect, it } from 'vitest'
import { computeStats, emptyStats } from '../../src/stats/stats'
import { DAY, trade, tradesWithResults, utc } from '../fixtures/tradeFactory'

const day = (n: number) => utc('2024-01-01') + n * DAY

describe('computeStats: the worked example', () => {
  // Deposit 1000; closes on days 1, 3 and 10 with +100, -50 and +100.
  const trades = [
    trade({ ticket: 1, type: 'buy', openTimeMs: day(0), closeTimeMs: day(1), profit: 100 }),
    trade({ ticket: 2, type: 'sell', openTimeMs: day(2), closeTimeMs: day(3), profit: -50 }),
    trade({ ticket: 3, type: 'buy', symbol: 'GBPUSD', openTimeMs: day(9), closeTimeMs: day(10), profit: 100 }),
  ]
  const s = computeStats(trades, 1000)

  it('gives the figures', () => {
    expect(s).toMatchObject({
      trades: 3,
      wins: 2,
      losses: 1,
      winRate: 66.67,
      netProfit: 150,
      grossProfit: 200,
      grossLoss: -50,
      profitFactor: 4,
      avgWin: 100,
      avgLoss: -50,
      maxWin: 100,
      maxLoss: -50,
      expectedPl: 50,
      maxDd: 50,
      maxDdPct: 5,
      recoveryFactor: 3,
      returnPct: 15,
      finalBalance: 1150,
      winsLossesRatio: 2,
      payoutRatio: 2,
      maxConsecWins: 1,
      maxConsecWinsProfit: 100,
      maxConsecLosses: 1,
      maxConsecLossesLoss: -50,
      avgConsecWins: 1,
      avgConsecLosses: 1,
      stagnationDays: 9,
      shortTrades: 1,
      shortWonPct: 0,
      longTrades: 2,
      longWonPct: 100,
      periodDays: 10,
      yearlyAvgProfit: 5478.75,
      monthlyAvgProfit: 456.6,
    })
  })

  it('gives the compound yearly rate from the unrounded final balance', () => {
    // 1.15 raised to 365.25 / 10 is 164.8119; less 1, in percent.
    expect(s.cagrPct).toBe(16381.19)
  })

  it('draws the balance path with two points at the first close', () => {
    expect(s.equityCurve).toEqual([
      { timeMs: day(1), balance: 1000 },
      { timeMs: day(1), balance: 1100 },
      { timeMs: day(3), balance: 1050 },
      { timeMs: day(10), balance: 1150 },
    ])
  })

  it('fills the hour, weekday, month and symbol buckets by open time', () => {
    expect(s.byHour).toHaveLength(24)
    expect(s.byHour[0]).toEqual({ win: 200, loss: -50, count: 3 })
    expect(s.byHour.slice(1).every((b) => b.count === 0)).toBe(true)
    // 2024-01-01 is a Monday; days 2 and 9 are Wednesdays.
    expect(s.byWeekday).toEqual([
      { win: 100, loss: 0, count: 1 },
      { win: 0, loss: 0, count: 0 },
      { win: 100, loss: -50, count: 2 },
      { win: 0, loss: 0, count: 0 },
      { win: 0, loss: 0, count: 0 },
      { win: 0, loss: 0, count: 0 },
      { win: 0, loss: 0, count: 0 },
    ])
    expect([...s.byMonth]).toEqual([['2024-01', { pl: 150, win: 2, loss: 1 }]])
    expect([...s.bySymbol.keys()]).toEqual(['EURUSD', 'GBPUSD'])
    expect(s.bySymbol.get('EURUSD')).toEqual({
      symbol: 'EURUSD',
      trades: 2,
      wins: 1,
      losses: 1,
      winRate: 50,
      netProfit: 50,
      grossProfit: 100,
      grossLoss: -50,
      profitFactor: 2,
      avgWin: 100,
      avgLoss: -50,
    })
    expect(s.bySymbol.get('GBPUSD')).toMatchObject({ trades: 1, profitFactor: 999, avgLoss: 0 })
  })

  it('leaves the rescaling maps empty', () => {
    expect(s.normPlMap.size).toBe(0)
    expect(s.normVolMap.size).toBe(0)
  })
})

describe('computeStats: edge cases', () => {
  it('answers emptyStats for no trades', () => {
    const s = computeStats([], 2500)
    expect(s).toEqual(emptyStats(2500))
    expect(s.finalBalance).toBe(2500)
    expect(s.byHour).toEqual([])
    expect(s.byWeekday).toEqual([])
    expect(s.equityCurve).toEqual([])
    expect(s.byMonth.size + s.bySymbol.size).toBe(0)
  })

  it('counts results of 0 as wins: profit factor and payout 0, wins/losses the trade count', () => {
    const s = computeStats(tradesWithResults([0, 0, 0]), 1000)
    expect([s.wins, s.losses, s.profitFactor, s.payoutRatio, s.winsLossesRatio]).toEqual([3, 0, 0, 0, 3])
    expect(s.bySymbol.get('EURUSD')?.profitFactor).toBe(0)
  })

  it('gives profit factor 999.99 without losses, 999 per symbol', () => {
    const s = computeStats(tradesWithResults([10, 0, 25]), 1000)
    expect([s.profitFactor, s.avgLoss, s.maxLoss, s.payoutRatio]).toEqual([999.99, 0, 0, 0])
    expect(s.bySymbol.get('EURUSD')?.profitFactor).toBe(999)
  })

  it('keeps four places in the profit factor, two per symbol', () => {
    const s = computeStats(tradesWithResults([10, -3]), 1000)
    expect(s.profitFactor).toBe(3.3333)
    expect(s.bySymbol.get('EURUSD')?.profitFactor).toBe(3.33)
  })

  it('measures nothing against a deposit of 0', () => {
    const s = computeStats(tradesWithResults([50, -20]), 0)
    expect([s.maxDdPct, s.returnPct, s.cagrPct]).toEqual([0, 0, 0])
    expect(s.equityCurve[0].balance).toBe(0)
    expect(s.maxDd).toBe(20)
  })

  it.each([
    [[-150], 100],
    [[-100], 100],
  ])('gives cagrPct 0 when the final balance is not above 0 (%j on %s)', (results, deposit) => {
    expect(computeStats(tradesWithResults(results), deposit).cagrPct).toBe(0)
  })

  it('one short trade: two curve points at one time, a period of at least 1 day, no stagnation', () => {
    const t = trade({ type: 'sell', openTimeMs: utc('2024-05-01 10:00'), closeTimeMs: utc('2024-05-01 12:00'), profit: 10 })
    const s = computeStats([t], 1000)
    expect(s.equityCurve).toEqual([
      { timeMs: t.closeTimeMs, balance: 1000 },
      { timeMs: t.closeTimeMs, balance: 1010 },
    ])
    expect([s.periodDays, s.stagnationDays, s.yearlyAvgProfit, s.monthlyAvgProfit]).toEqual([1, 0, 3652.5, 304.4])
    expect([s.shortTrades, s.shortWonPct, s.longTrades, s.longWonPct]).toEqual([1, 100, 0, 0])
  })

  it('rounds the period in days with halves up', () => {
    const t = trade({ openTimeMs: day(0), closeTimeMs: day(2) + DAY / 2, profit: 1 })
    expect(computeStats([t], 1000).periodDays).toBe(3)
  })

  it('counts stagnation up to the last close when no new high follows', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: day(0), closeTimeMs: day(1), profit: 100 }),
      trade({ ticket: 2, openTimeMs: day(1), closeTimeMs: day(2), profit: -10 }),
      trade({ ticket: 3, openTimeMs: day(2), closeTimeMs: day(30), profit: 5 }),
    ]
    const s = computeStats(trades, 1000)
    expect([s.stagnationDays, s.maxDd]).toEqual([29, 10])
  })

  it('takes a balance equal to the peak as no new high', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: day(0), closeTimeMs: day(1), profit: 100 }),
      trade({ ticket: 2, openTimeMs: day(1), closeTimeMs: day(2), profit: -100 }),
      trade({ ticket: 3, openTimeMs: day(2), closeTimeMs: day(5), profit: 100 }),
      trade({ ticket: 4, openTimeMs: day(5), closeTimeMs: day(8), profit: 1 }),
    ]
    expect(computeStats(trades, 1000).stagnationDays).toBe(7)
  })

  it('walks the balance in close order and buckets in the given order', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: day(0), closeTimeMs: day(5), profit: -100 }),
      trade({ ticket: 2, openTimeMs: day(1), closeTimeMs: day(2), profit: 200 }),
    ]
    const s = computeStats(trades, 1000)
    expect(s.equityCurve.map((p) => [p.timeMs, p.balance])).toEqual([
      [day(2), 1000],
      [day(2), 1200],
      [day(5), 1100],
    ])
    expect([s.maxDd, s.maxConsecWins, s.maxConsecLosses]).toEqual([100, 1, 1])
  })

  it('keeps the given order of trades closing in the same millisecond', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: day(0), closeTimeMs: day(1), profit: -30 }),
      trade({ ticket: 2, openTimeMs: day(0), closeTimeMs: day(1), profit: 50 }),
    ]
    expect(computeStats(trades, 100).equityCurve.map((p) => p.balance)).toEqual([100, 70, 120])
  })

  it('measures runs: the first of equally long runs, mean lengths', () => {
    // W W L W W L L L W
    const s = computeStats(tradesWithResults([10, 20, -1, 50, 60, -2, -3, -4, 5]), 1000)
    expect(s).toMatchObject({
      maxConsecWins: 2,
      maxConsecWinsProfit: 30,
      maxConsecLosses: 3,
      maxConsecLossesLoss: -9,
      avgConsecWins: 1.67,
      avgConsecLosses: 2,
    })
  })

  it('counts a trade in the month it opened, not the one it closed in', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: utc('2024-01-31 23:00'), closeTimeMs: utc('2024-02-01 01:00'), profit: 10 }),
      trade({ ticket: 2, openTimeMs: utc('2024-03-02'), closeTimeMs: utc('2024-03-03'), profit: -4 }),
      trade({ ticket: 3, openTimeMs: utc('2023-12-30'), closeTimeMs: utc('2024-01-02'), profit: 7 }),
    ]
    expect([...computeStats(trades, 1000).byMonth]).toEqual([
      ['2024-01', { pl: 10, win: 1, loss: 0 }],
      ['2024-03', { pl: -4, win: 0, loss: 1 }],
      ['2023-12', { pl: 7, win: 1, loss: 0 }],
    ])
  })

  it('counts a trade without a symbol under UNKNOWN', () => {
    const s = computeStats([trade({ symbol: '', profit: 1, closeTimeMs: 1 })], 100)
    expect([...s.bySymbol.keys()]).toEqual(['UNKNOWN'])
  })

  it('measures the period from the earliest open to the last close', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: day(4), closeTimeMs: day(5), profit: 73.05 }),
      trade({ ticket: 2, openTimeMs: day(0), closeTimeMs: day(2), profit: 0 }),
    ]
    const s = computeStats(trades, 1000)
    expect(s.periodDays).toBe(5)
    expect(s.yearlyAvgProfit).toBe(Math.round((73.05 / (5 / 365.25)) * 100) / 100)
    expect(s.yearlyAvgProfit).toBe(5336.3)
    expect(s.monthlyAvgProfit).toBe(444.73)
  })
})

describe('computeStats: lot rescaling', () => {
  it('rescales against the running raw balance under lotNormalize', () => {
    const trades = [
      trade({ ticket: 1, volume: 1, openTimeMs: day(0), closeTimeMs: day(1), profit: 10000 }),
      trade({ ticket: 2, volume: 0.5, openTimeMs: day(1), closeTimeMs: day(2), profit: 80 }),
    ]
    const s = computeStats(trades, 10000, true, 10000)
    expect([...s.normVolMap]).toEqual([[1, 1], [2, 0.25]])
    expect([...s.normPlMap]).toEqual([[1, 10000], [2, 40]])
    expect(s.netProfit).toBe(10040)
    expect(s.finalBalance).toBe(20040)
  })

  it('rounds targets to whole lot steps, at least one step', () => {
    const trades = [
      trade({ ticket: 1, volume: 0.034, openTimeMs: day(0), closeTimeMs: day(1), profit: 34 }),
      trade({ ticket: 2, volume: 0.004, openTimeMs: day(1), closeTimeMs: day(2), profit: 4 }),
    ]
    // Running raw balance 1000, then 1034: 0.034 -> 0.03; 1000 / 1034 × 0.004 -> 0.01.
    const s = computeStats(trades, 1000, true, 1000)
    expect([...s.normVolMap]).toEqual([[1, 0.03], [2, 0.01]])
    expect(s.normPlMap.get(1)).toBeCloseTo(30, 10)
    expect(s.normPlMap.get(2)).toBeCloseTo(10, 10)
    expect(s.netProfit).toBe(40)
  })

  it('starts the running balance at the deposit when initialBalance is 0', () => {
    const t = trade({ ticket: 1, volume: 0.2, profit: 10, closeTimeMs: day(1) })
    expect(computeStats([t], 2000, true, 0).normVolMap.get(1)).toBe(0.2)
    expect(computeStats([t], 2000, true, 4000).normVolMap.get(1)).toBe(0.1)
  })

  it('gives the minimum lot with a deposit of 0 while the running balance is above 0', () => {
    const trades = [
      trade({ ticket: 1, volume: 0.5, openTimeMs: day(0), closeTimeMs: day(1), profit: 50 }),
      trade({ ticket: 2, volume: 2, openTimeMs: day(1), closeTimeMs: day(2), profit: -100 }),
    ]
    const s = computeStats(trades, 0, true, 1000)
    expect([...s.normVolMap]).toEqual([[1, 0.01], [2, 0.01]])
    expect(s.normPlMap.get(1)).toBeCloseTo(1, 10)
    expect(s.normPlMap.get(2)).toBeCloseTo(-0.5, 10)
  })

  it('leaves a trade as it was when the running balance is not above 0 or its volume is 0', () => {
    const trades = [
      trade({ ticket: 1, volume: 0.1, openTimeMs: day(0), closeTimeMs: day(1), profit: -200 }),
      trade({ ticket: 2, volume: 0.3, openTimeMs: day(1), closeTimeMs: day(2), profit: 30 }),
      trade({ ticket: 3, volume: 0, openTimeMs: day(2), closeTimeMs: day(3), profit: 500 }),
    ]
    const s = computeStats(trades, 100, true, 0)
    expect([...s.normVolMap]).toEqual([[1, 0.1], [2, 0.3], [3, 0]])
    expect([...s.normPlMap]).toEqual([[1, -200], [2, 30], [3, 500]])
  })

  it('lets defaultLot take precedence over lotNormalize', () => {
    const trades = [
      trade({ ticket: 1, volume: 0.1, openTimeMs: day(0), closeTimeMs: day(1), profit: 10 }),
      trade({ ticket: 2, volume: 0, openTimeMs: day(1), closeTimeMs: day(2), profit: 7 }),
    ]
    const s = computeStats(trades, 10000, true, 50000, 0.2)
    expect([...s.normVolMap]).toEqual([[1, 0.2], [2, 0.2]])
    expect([...s.normPlMap]).toEqual([[1, 20], [2, 7]])
    expect(s.netProfit).toBe(27)
  })

  it('turns rescaling off with defaultLot 0 and lotNormalize false', () => {
    const s = computeStats(tradesWithResults([5]), 100, false, 0, 0)
    expect(s.normPlMap.size).toBe(0)
    expect(s.netProfit).toBe(5)
  })

  it('keeps the later entry of a repeated ticket for both trades', () => {
    const trades = [
      trade({ ticket: 7, volume: 0.1, openTimeMs: day(0), closeTimeMs: day(1), profit: 10 }),
      trade({ ticket: 7, volume: 0.1, openTimeMs: day(1), closeTimeMs: day(2), profit: 40 }),
    ]
    const s = computeStats(trades, 1000, false, 0, 0.2)
    expect([...s.normPlMap]).toEqual([[7, 80]])
    expect(s.netProfit).toBe(160)
  })

  it('rescales in close order although the trades are given in open order', () => {
    const trades = [
      trade({ ticket: 1, volume: 1, openTimeMs: day(0), closeTimeMs: day(9), profit: 10 }),
      trade({ ticket: 2, volume: 1, openTimeMs: day(1), closeTimeMs: day(2), profit: 1000 }),
    ]
    // Trade 2 closes first at a running balance of 1000; trade 1 then at 2000.
    const s = computeStats(trades, 1000, true, 0)
    expect([...s.normVolMap]).toEqual([[2, 1], [1, 0.5]])
  })
})
