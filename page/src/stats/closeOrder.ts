// Close order: trades by close time; trades closing at the same time in the order of their closing
// deals, and where those tie too, in their given order.
import type { Trade } from './records'
import { keyColumnSteps, keyOrderSteps } from './keyOrder'
import { stepEnds } from './stepSize'

type Closing = Pick<Trade, 'closeTimeMs' | 'closeSeq'>

// Among trades of one list that close at the same time.
export function closingTie(a: Closing, b: Closing): number {
  return (a.closeSeq ?? 0) - (b.closeSeq ?? 0)
}

export function byClose(a: Closing, b: Closing): number {
  return a.closeTimeMs - b.closeTimeMs || closingTie(a, b)
}

// Indices of the trades in close order.
export function closeOrder(trades: readonly Trade[]): number[] {
  return trades.map((_, i) => i).sort((a, b) => byClose(trades[a], trades[b]))
}

// The same order in steps that each read or compare a few trades.
export function* closeOrderSteps(trades: readonly Trade[]): Generator<void, number[], void> {
  const time = yield* keyColumnSteps(trades, (t) => t.closeTimeMs)
  const seq = yield* keyColumnSteps(trades, (t) => t.closeSeq ?? 0)
  const sorted = yield* keyOrderSteps([time, seq], trades.length)
  const order: number[] = []
  for (let k = 0; k < sorted.length; k++) {
    order.push(sorted[k])
    if (stepEnds(k)) yield
  }
  return order
}

// Trades of several lists (a portfolio's members, the optimizer's components) in one close order:
// by close time; tied closes of lists from one backtest by that backtest's closing deals, lists of
// different backtests in the order of the first list of each, and where those tie too, in list
// order. A list without a backtest stands alone.
export interface CloseList {
  backtest?: number
  trades: readonly Closing[]
}

// Positions into the lists' trades taken one list after another, in that order.
export function* listsCloseOrderSteps(lists: readonly CloseList[]): Generator<void, Uint32Array, void> {
  const n = lists.reduce((sum, l) => sum + l.trades.length, 0)
  const time = new Float64Array(n)
  const rank = new Float64Array(n)
  const seq = new Float64Array(n)
  const list = new Float64Array(n)
  const firstList = new Map<number, number>()
  let at = 0
  for (const [position, l] of lists.entries()) {
    if (l.backtest !== undefined && !firstList.has(l.backtest)) firstList.set(l.backtest, position)
    const r = l.backtest === undefined ? position : (firstList.get(l.backtest) ?? position)
    for (const t of l.trades) {
      time[at] = t.closeTimeMs
      rank[at] = r
      seq[at] = t.closeSeq ?? 0
      list[at] = position
      if (stepEnds(at++)) yield
    }
  }
  return yield* keyOrderSteps([time, rank, seq, list], n)
}
