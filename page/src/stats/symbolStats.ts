// Figures per symbol, summed in cents; a trade without a symbol counts under "UNKNOWN".
import { centsOf, fromCents, round2 } from './rounding'
import type { SymbolStats, Trade } from './records'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

interface SymbolTally {
  net: number
  winResults: number[]
  lossResults: number[]
  count: number
}

function sum(values: number[]): number {
  let total = 0
  for (const v of values) total += v
  return fromCents(total)
}

function symbolFigures(symbol: string, tally: SymbolTally): SymbolStats {
  const wins = tally.winResults.length
  const losses = tally.lossResults.length
  const grossProfit = sum(tally.winResults)
  const grossLoss = sum(tally.lossResults)
  let profitFactor: number
  if (grossLoss === 0) profitFactor = grossProfit > 0 ? 999 : 0
  else profitFactor = round2(Math.abs(grossProfit / grossLoss))
  return {
    symbol,
    trades: tally.count,
    wins,
    losses,
    winRate: round2((wins / tally.count) * 100),
    netProfit: round2(fromCents(tally.net)),
    grossProfit: round2(grossProfit),
    grossLoss: round2(grossLoss),
    profitFactor,
    avgWin: wins > 0 ? round2(grossProfit / wins) : 0,
    avgLoss: losses > 0 ? round2(grossLoss / losses) : 0,
  }
}

export function symbolStats(trades: Trade[], results: number[]): Map<string, SymbolStats> {
  return runSteps(symbolStatsSteps(trades, results))
}

// A step a few trades.
export function* symbolStatsSteps(trades: Trade[], results: number[]): Generator<void, Map<string, SymbolStats>, void> {
  const tallies = new Map<string, SymbolTally>()
  for (let i = 0; i < trades.length; i++) {
    const trade = trades[i]
    const symbol = trade.symbol || 'UNKNOWN'
    let tally = tallies.get(symbol)
    if (!tally) {
      tally = { net: 0, winResults: [], lossResults: [], count: 0 }
      tallies.set(symbol, tally)
    }
    const p = centsOf(results[i])
    tally.net += p
    if (p >= 0) tally.winResults.push(p)
    else tally.lossResults.push(p)
    tally.count += 1
    if (stepEnds(i)) yield
  }
  const stats = new Map<string, SymbolStats>()
  for (const [symbol, tally] of tallies) stats.set(symbol, symbolFigures(symbol, tally))
  return stats
}
