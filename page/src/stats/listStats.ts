// The list figures of one backtest or portfolio, as cached in the database.
import { round2 } from './rounding'
import { runSteps } from './sortSteps'
import { closeOrderSteps } from './closeOrder'
import { stabilityR2Steps } from './stability'
import { computeStatsSteps } from './stats'
import { symmetryPctSteps } from './symmetry'
import type { ListStats, Trade } from './records'

function finite2(x: number): number {
  return Number.isFinite(x) ? round2(x) : 0
}

export function computeListStats(trades: Trade[], deposit: number): ListStats {
  return runSteps(computeListStatsSteps(trades, deposit))
}

// computeListStats in steps that each read a few trades.
export function* computeListStatsSteps(trades: Trade[], deposit: number): Generator<void, ListStats, void> {
  // one close order for all three
  const order = yield* closeOrderSteps(trades)
  const s = yield* computeStatsSteps(trades, deposit, false, 0, null, order)
  const stability = yield* stabilityR2Steps(trades, deposit, order)
  const symmetry = yield* symmetryPctSteps(trades, order)
  return {
    pl: finite2(s.netProfit),
    trades: s.trades,
    winRate: finite2(s.winRate),
    pf: finite2(s.profitFactor),
    stability: round2(stability),
    symmetry: finite2(symmetry),
    ddUsd: finite2(s.maxDd),
    ddPct: finite2(s.maxDdPct),
    wlRatio: finite2(s.winsLossesRatio),
    retDd: finite2(s.recoveryFactor),
    avgWin: finite2(s.avgWin),
    avgLoss: finite2(s.avgLoss),
  }
}
