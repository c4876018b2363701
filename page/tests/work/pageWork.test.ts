import { afterEach, describe, expect, it } from 'vitest'
import { correlationAnswer, type CorrChoice, type CorrTrade } from '../../src/analysis/correlation'
import { askCorrelation, askTradeAnalysis } from '../../src/analysis/analysisWork'
import { analysisChartKinds } from '../../src/analysis/analysisCharts'
import { tradeAnalysisAnswer, type TradeAnalysisChoice } from '../../src/analysis/tradeAnalysis'
import { paletteFallbacks } from '../../src/charts/chartPalette'
import { scaledTrade } from '../../src/analysis/portfolioMembers'
import { createWorkClient, WorkCancelled } from '../../src/work/workClient'
import type { WorkTask } from '../../src/work/workProtocol'
import { InPageWorker } from '../support/inPageWorker'
import { H, trade } from '../analysis/tradeFixture'

const workers: InPageWorker[] = []
function worker(tasks?: Readonly<Record<string, WorkTask>>) {
  const w = new InPageWorker(undefined, undefined, tasks)
  workers.push(w)
  return { client: createWorkClient(w), port: w }
}
afterEach(() => {
  for (const w of workers.splice(0)) w.close()
})

// A seeded walk of trades over a few weeks: symbols, comments (some empty) and, for a portfolio,
// members of two backtests, two of them named alike.
function seededTrades(seed: number, count: number, members: boolean): CorrTrade[] {
  let s = seed
  const next = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648)
  const start = Date.UTC(2024, 0, 1)
  const trades: CorrTrade[] = []
  for (let i = 0; i < count; i++) {
    const open = start + Math.floor(next() * 30 * 24) * H + Math.floor(next() * 60) * 60_000
    const t = trade(next() < 0.5 ? 'buy' : 'sell', open, open + Math.floor(next() * 48) * H, Math.round((next() - 0.45) * 2000) / 10, {
      symbol: ['EURUSD', 'GBPUSD', 'XAUUSD'][Math.floor(next() * 3)]!,
      commentOpen: [null, '', 'grid', 'trend'][Math.floor(next() * 4)]!,
    })
    if (!members) trades.push(t)
    else {
      const m = Math.floor(next() * 3)
      trades.push(scaledTrade(t, 1, m === 2 ? 'Carry.html' : 'Trend.html', m === 0 ? 4 : 9))
    }
  }
  return trades
}

const choices: CorrChoice[] = []
for (const dimension of ['backtest', 'comment', 'symbol'] as const)
  for (const metric of ['pl', 'sign', 'count', 'jaccard'] as const)
    for (const period of ['day', 'hour'] as const) choices.push({ dimension, metric, period, basis: metric === 'sign' ? 'open' : 'close' })

describe("the page's worker", () => {
  it.each([
    ['a backtest', seededTrades(7, 400, false), new Map<number, number>()],
    ['a portfolio of members', seededTrades(11, 400, true), new Map<number, number>()],
    ['a backtest with lots rescaled', seededTrades(13, 300, false), null],
    ['one trade', seededTrades(17, 1, false), new Map<number, number>()],
  ])('answers the correlation of %s as the direct call does, for every choice', async (_name, trades, given) => {
    const plMap = given ?? new Map(trades.filter((_, i) => i % 3 === 0).map((t) => [t.ticket, t.profit * 2.5]))
    const { client } = worker()
    for (const choice of choices) expect(await askCorrelation(client, trades, plMap, choice)).toEqual(correlationAnswer(trades, plMap, choice))
  })

  it.each([
    ['a backtest', seededTrades(19, 400, false), new Map<number, number>()],
    ['a portfolio of members', seededTrades(23, 400, true), new Map<number, number>()],
    ['a backtest with lots rescaled', seededTrades(29, 300, false), null],
    ['no trades', [] as CorrTrade[], new Map<number, number>()],
  ])('answers the trade analysis of %s as the direct call does, for every direction, basis and chart', async (_name, trades, given) => {
    const plMap = given ?? new Map(trades.filter((_, i) => i % 4 === 1).map((t) => [t.ticket, -t.profit / 3]))
    const { client } = worker()
    for (const direction of ['both', 'long', 'short'] as const)
      for (const basis of ['open', 'close'] as const) {
        const choice: TradeAnalysisChoice = {
          direction,
          basis,
          kinds: [...analysisChartKinds],
          palette: { ...paletteFallbacks },
          allLabel: 'All',
          dayNames: ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'],
          winsWord: 'wins',
          lossesWord: 'losses',
        }
        expect(await askTradeAnalysis(client, trades, plMap, choice)).toEqual(tradeAnalysisAnswer(trades, plMap, choice))
      }
  })

  it('sends the trades again when the worker no longer holds them', async () => {
    const { client } = worker()
    const sets = [seededTrades(1, 50, false), seededTrades(2, 50, true), seededTrades(3, 50, false)]
    const plMap = new Map<number, number>()
    const choice = choices[5]!
    for (const trades of [...sets, sets[0]!, sets[2]!, sets[0]!])
      expect(await askCorrelation(client, trades, plMap, choice)).toEqual(correlationAnswer(trades, plMap, choice))
  })

  it('never runs an ask cancelled while it waited, and answers the next', async () => {
    const ran: number[] = []
    let answered = 0
    const { client, port } = worker({
      echo: ((input: { n: number }) => {
        ran.push(input.n)
        return { value: input.n, transfer: [] }
      }) as WorkTask,
    })
    port.addEventListener('message', (event) => {
      if ('done' in event.data) answered += 1
    })
    const first = new AbortController()
    const older = client.ask<number>('echo', { n: 1 }, { signal: first.signal })
    first.abort()
    await expect(older).rejects.toBeInstanceOf(WorkCancelled)
    expect(await client.ask<number>('echo', { n: 2 })).toBe(2)
    expect(ran).toEqual([2])
    expect(answered).toBe(1)
  })

  it('hands large answers over with their buffers, reports progress, and fails with the task\'s text', async () => {
    const shares: number[] = []
    const { client } = worker({
      series: ((input: { n: number }, context) => {
        const values = new Float64Array(input.n).map((_, i) => i / 2)
        context.progress(0.5)
        context.progress(1)
        return { value: values, transfer: [values.buffer] }
      }) as WorkTask,
      broken: (() => {
        throw new Error('no such report')
      }) as WorkTask,
    })
    const values = await client.ask<Float64Array>('series', { n: 1000 }, { progress: (share) => shares.push(share) })
    expect(Object.prototype.toString.call(values)).toBe('[object Float64Array]')
    expect(values[999]).toBe(499.5)
    expect(shares).toEqual([0.5, 1])
    await expect(client.ask('broken', {})).rejects.toBe('no such report')
    await expect(client.ask('missing', {})).rejects.toBe('the worker has no task missing')
  })
})
