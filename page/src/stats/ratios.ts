// The ratios a trade list can leave without a value, null where their divisor is 0: no win rate,
// average or profit factor without trades (and none of a side without its trades), no return over
// a drawdown that never came, no payout without a loss. Shown as "—".
import type { TradeStats } from './records'

export interface Ratios {
  winRate: number | null
  shortWonPct: number | null
  longWonPct: number | null
  profitFactor: number | null
  recoveryFactor: number | null
  expectedPl: number | null
  payoutRatio: number | null
}

export function ratiosOf(stats: TradeStats): Ratios {
  const traded = stats.trades > 0
  return {
    winRate: traded ? stats.winRate : null,
    shortWonPct: stats.shortTrades > 0 ? stats.shortWonPct : null,
    longWonPct: stats.longTrades > 0 ? stats.longWonPct : null,
    profitFactor: stats.grossProfit !== 0 || stats.grossLoss !== 0 ? stats.profitFactor : null,
    recoveryFactor: stats.maxDd > 0 ? stats.recoveryFactor : null,
    expectedPl: traded ? stats.expectedPl : null,
    payoutRatio: stats.losses > 0 && stats.avgLoss !== 0 ? stats.payoutRatio : null,
  }
}
