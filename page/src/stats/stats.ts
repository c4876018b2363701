// The figures of a trade list: results, balance path, runs, period rates and buckets.
import { walkBalanceSteps } from './balancePath'
import { timeBucketsSteps } from './buckets'
import { DAY_MS } from './calendar'
import { closeOrderSteps } from './closeOrder'
import { rescaleLotsSteps, rescalingOn } from './lotRescaling'
import { centsOf, fromCents, round2, round4, roundHalfUp } from './rounding'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'
import { walkStreaksSteps } from './streaks'
import { symbolStatsSteps } from './symbolStats'
import type { Trade, TradeStats } from './records'

const YEAR_DAYS = 365.25
const MONTH_DAYS = 30.44

export function emptyStats(deposit: number): TradeStats {
  return {
    trades: 0,
    wins: 0,
    losses: 0,
    winRate: 0,
    netProfit: 0,
    grossProfit: 0,
    grossLoss: 0,
    profitFactor: 0,
    avgWin: 0,
    avgLoss: 0,
    maxWin: 0,
    maxLoss: 0,
    expectedPl: 0,
    maxDd: 0,
    maxDdPct: 0,
    recoveryFactor: 0,
    returnPct: 0,
    finalBalance: deposit,
    winsLossesRatio: 0,
    payoutRatio: 0,
    maxConsecWins: 0,
    maxConsecWinsProfit: 0,
    maxConsecLosses: 0,
    maxConsecLossesLoss: 0,
    avgConsecWins: 0,
    avgConsecLosses: 0,
    stagnationDays: 0,
    shortTrades: 0,
    shortWonPct: 0,
    longTrades: 0,
    longWonPct: 0,
    periodDays: 0,
    yearlyAvgProfit: 0,
    monthlyAvgProfit: 0,
    cagrPct: 0,
    equityCurve: [],
    byHour: [],
    byWeekday: [],
    byMonth: new Map(),
    bySymbol: new Map(),
    normPlMap: new Map(),
    normVolMap: new Map(),
  }
}

function pct(part: number, whole: number): number {
  return whole > 0 ? round2((part / whole) * 100) : 0
}

export function computeStats(
  trades: Trade[],
  deposit: number,
  lotNormalize = false,
  initialBalance = 0,
  defaultLot: number | null = null,
): TradeStats {
  return runSteps(computeStatsSteps(trades, deposit, lotNormalize, initialBalance, defaultLot))
}

// computeStats in steps that each read a few trades, for lists too long to measure in one piece;
// `closing` is the trades' close order, where the caller has it.
export function* computeStatsSteps(
  trades: Trade[],
  deposit: number,
  lotNormalize = false,
  initialBalance = 0,
  defaultLot: number | null = null,
  closing?: number[],
): Generator<void, TradeStats, void> {
  if (trades.length === 0) return emptyStats(deposit)
  const order = closing ?? (yield* closeOrderSteps(trades))

  const rescaled = rescalingOn(lotNormalize, defaultLot)
    ? yield* rescaleLotsSteps(trades, order, deposit, lotNormalize, initialBalance, defaultLot)
    : null
  const results: number[] = []
  for (let i = 0; i < trades.length; i++) {
    results.push(rescaled?.plMap.get(trades[i].ticket) ?? trades[i].profit)
    if (stepEnds(i)) yield
  }

  // summed in cents, so that a trade that breaks even after its costs is a win
  const sums = { net: 0, grossProfit: 0, grossLoss: 0, maxWin: -Infinity, maxLoss: Infinity }
  let wins = 0
  let shortTrades = 0
  let shortWins = 0
  let longWins = 0
  let minOpen = Infinity
  for (let i = 0; i < trades.length; i++) {
    const trade = trades[i]
    const p = centsOf(results[i])
    sums.net += p
    const won = p >= 0
    if (won) {
      wins += 1
      sums.grossProfit += p
      sums.maxWin = Math.max(sums.maxWin, p)
    } else {
      sums.grossLoss += p
      sums.maxLoss = Math.min(sums.maxLoss, p)
    }
    if (trade.type === 'sell') {
      shortTrades += 1
      if (won) shortWins += 1
    } else if (won) {
      longWins += 1
    }
    minOpen = Math.min(minOpen, trade.openTimeMs)
    if (stepEnds(i)) yield
  }
  const [net, grossProfit, grossLoss, maxWin, maxLoss] = [sums.net, sums.grossProfit, sums.grossLoss, sums.maxWin, sums.maxLoss].map(fromCents)
  const count = trades.length
  const losses = count - wins
  const longTrades = count - shortTrades

  const path = yield* walkBalanceSteps(trades, order, results, deposit)
  const streaks = yield* walkStreaksSteps(order, results)
  const buckets = yield* timeBucketsSteps(trades, results)
  const bySymbol = yield* symbolStatsSteps(trades, results)

  const lastClose = trades[order[order.length - 1]].closeTimeMs
  const period = Math.max(1, (lastClose - minOpen) / DAY_MS)
  const years = period / YEAR_DAYS
  const avgWinRaw = wins > 0 ? grossProfit / wins : 0
  const avgLossRaw = losses > 0 ? grossLoss / losses : 0
  let profitFactor: number
  if (grossLoss === 0) profitFactor = grossProfit > 0 ? 999.99 : 0
  else profitFactor = round4(Math.abs(grossProfit / grossLoss))
  const cagrPct =
    deposit > 0 && path.finalBalance > 0 ? round2((Math.pow(path.finalBalance / deposit, 1 / years) - 1) * 100) : 0

  return {
    trades: count,
    wins,
    losses,
    winRate: round2((wins / count) * 100),
    netProfit: round2(net),
    grossProfit: round2(grossProfit),
    grossLoss: round2(grossLoss),
    profitFactor,
    avgWin: round2(avgWinRaw),
    avgLoss: round2(avgLossRaw),
    maxWin: wins > 0 ? round2(maxWin) : 0,
    maxLoss: losses > 0 ? round2(maxLoss) : 0,
    expectedPl: round2(net / count),
    maxDd: round2(path.maxDd),
    maxDdPct: deposit > 0 ? round2((path.maxDd / deposit) * 100) : 0,
    recoveryFactor: path.maxDd > 0 ? round2(Math.abs(net / path.maxDd)) : 0,
    returnPct: deposit > 0 ? round2((net / deposit) * 100) : 0,
    finalBalance: round2(path.finalBalance),
    winsLossesRatio: losses > 0 ? round2(wins / losses) : wins,
    payoutRatio: avgLossRaw !== 0 ? round2(Math.abs(avgWinRaw / avgLossRaw)) : 0,
    maxConsecWins: streaks.longestWins,
    maxConsecWinsProfit: round2(streaks.longestWinsSum),
    maxConsecLosses: streaks.longestLosses,
    maxConsecLossesLoss: round2(streaks.longestLossesSum),
    avgConsecWins: round2(streaks.avgWins),
    avgConsecLosses: round2(streaks.avgLosses),
    stagnationDays: roundHalfUp(path.stagnationMs / DAY_MS),
    shortTrades,
    shortWonPct: pct(shortWins, shortTrades),
    longTrades,
    longWonPct: pct(longWins, longTrades),
    periodDays: roundHalfUp(period),
    yearlyAvgProfit: round2(net / years),
    monthlyAvgProfit: round2(net / (period / MONTH_DAYS)),
    cagrPct,
    equityCurve: path.curve,
    byHour: buckets.byHour,
    byWeekday: buckets.byWeekday,
    byMonth: buckets.byMonth,
    bySymbol,
    normPlMap: rescaled?.plMap ?? new Map(),
    normVolMap: rescaled?.volMap ?? new Map(),
  }
}
