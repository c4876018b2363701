// The list figures of one backtest or portfolio, as cached in the database.
import { round2 } from './rounding'
import { stabilityR2 } from './stability'
import { computeStats } from './stats'
import { symmetryPct } from './symmetry'
import type { ListStats, Trade } from './records'

function finite2(x: number): number {
  return Number.isFinite(x) ? round2(x) : 0
}

export function computeListStats(trades: Trade[], deposit: number): ListStats {
  const s = computeStats(trades, deposit)
  return {
    pl: finite2(s.netProfit),
    trades: s.trades,
    winRate: finite2(s.winRate),
    pf: finite2(s.profitFactor),
    stability: round2(stabilityR2(trades, deposit)),
    symmetry: finite2(symmetryPct(trades)),
    ddUsd: finite2(s.maxDd),
    ddPct: finite2(s.maxDdPct),
    wlRatio: finite2(s.winsLossesRatio),
    retDd: finite2(s.recoveryFactor),
    avgWin: finite2(s.avgWin),
    avgLoss: finite2(s.avgLoss),
  }
}
