// The list figures of a new backtest, from the deals its import holds, in slices that give the
// page its turn: only what the list shows, with the sums taken in the order computeListStats takes
// them, in cents as it does, so the figures are the same to the last digit.
import { workSlices, type WorkSlices } from '../kit/workSlices'
import { closeOrder } from './closeOrder'
import { pairDealsInSlices } from './pairingInSlices'
import type { Deal, ListStats, Trade } from './records'
import { centsOf, fromCents, round2, round4 } from './rounding'
import { lineR2 } from './stability'

function finite2(x: number): number {
  return Number.isFinite(x) ? round2(x) : 0
}

interface Results {
  net: number
  wins: number
  grossProfit: number
  grossLoss: number
}

async function results(trades: Trade[], slices: WorkSlices): Promise<Results> {
  const r: Results = { net: 0, wins: 0, grossProfit: 0, grossLoss: 0 }
  for (const trade of trades) {
    if (slices.due()) await slices.pause()
    const p = centsOf(trade.profit)
    r.net += p
    if (p >= 0) {
      r.wins += 1
      r.grossProfit += p
    } else {
      r.grossLoss += p
    }
  }
  return { ...r, net: fromCents(r.net), grossProfit: fromCents(r.grossProfit), grossLoss: fromCents(r.grossLoss) }
}

interface ClosePath {
  // the balance after each trade in close order, from the deposit
  balances: Float64Array
  maxDd: number
  // profit of the first and of the second half of the trades in close order
  firstHalf: number
  secondHalf: number
}

async function closePath(trades: Trade[], deposit: number, slices: WorkSlices): Promise<ClosePath> {
  const order = closeOrder(trades)
  const n = order.length
  const half = Math.floor(n / 2)
  const path: ClosePath = { balances: new Float64Array(n), maxDd: 0, firstHalf: 0, secondHalf: 0 }
  let balance = centsOf(deposit)
  let peak = balance
  for (let k = 0; k < n; k++) {
    if (slices.due()) await slices.pause()
    const profit = centsOf(trades[order[k]].profit)
    balance += profit
    path.balances[k] = fromCents(balance)
    if (balance > peak) peak = balance
    else path.maxDd = Math.max(path.maxDd, peak - balance)
    if (k < half) path.firstHalf += profit
    else path.secondHalf += profit
  }
  return { ...path, maxDd: fromCents(path.maxDd), firstHalf: fromCents(path.firstHalf), secondHalf: fromCents(path.secondHalf) }
}

function symmetry(n: number, a: number, b: number): number {
  if (n < 4 || !(a > 0) || !(b > 0)) return 0
  return (Math.min(a, b) / Math.max(a, b)) * 100
}

function profitFactor(grossProfit: number, grossLoss: number): number {
  if (grossLoss === 0) return grossProfit > 0 ? 999.99 : 0
  return round4(Math.abs(grossProfit / grossLoss))
}

export async function listStatsInSlices(deals: Deal[], deposit: number, slices: WorkSlices): Promise<ListStats> {
  const trades = await pairDealsInSlices(deals, slices)
  const count = trades.length
  const r = await results(trades, slices)
  const path = await closePath(trades, deposit, slices)
  const losses = count - r.wins
  const avgWin = r.wins > 0 ? r.grossProfit / r.wins : 0
  const avgLoss = losses > 0 ? r.grossLoss / losses : 0
  const none = count === 0
  return {
    pl: finite2(round2(r.net)),
    trades: count,
    winRate: none ? 0 : finite2(round2((r.wins / count) * 100)),
    pf: none ? 0 : finite2(profitFactor(r.grossProfit, r.grossLoss)),
    stability: round2(lineR2(path.balances)),
    symmetry: finite2(symmetry(count, path.firstHalf, path.secondHalf)),
    ddUsd: finite2(round2(path.maxDd)),
    ddPct: deposit > 0 ? finite2(round2((path.maxDd / deposit) * 100)) : 0,
    wlRatio: finite2(losses > 0 ? round2(r.wins / losses) : r.wins),
    retDd: path.maxDd > 0 ? finite2(round2(Math.abs(r.net / path.maxDd))) : 0,
    avgWin: finite2(round2(avgWin)),
    avgLoss: finite2(round2(avgLoss)),
  }
}

// The list figures as a backtest is stored with them, measured from the deals it is written with.
export async function listFiguresText(deals: Deal[], deposit: number | null): Promise<string> {
  return JSON.stringify(await listStatsInSlices(deals, deposit ?? 0, workSlices()))
}
