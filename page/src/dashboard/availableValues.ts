// What the unfiltered trades offer to the analysis settings: their symbols, opening comments and
// weekdays, and settings cut down to those values.
import { isoWeekday } from '../stats/calendar'
import type { AnalysisSettings, Trade } from '../stats/records'
import { runSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'

export interface AvailableValues {
  symbols: string[]
  comments: string[]
  days: number[]
}

export function availableValues(trades: readonly Trade[]): AvailableValues {
  return runSteps(availableValuesSteps(trades))
}

// A step a few trades.
export function* availableValuesSteps(trades: readonly Trade[]): Generator<void, AvailableValues, void> {
  const symbols = new Set<string>()
  const comments = new Set<string>()
  const days = new Set<number>()
  let counted = 0
  for (const t of trades) {
    symbols.add(t.symbol)
    if (t.commentOpen) comments.add(t.commentOpen)
    days.add(isoWeekday(t.openTimeMs))
    if (stepEnds(counted++)) yield
  }
  return {
    symbols: [...symbols].sort(),
    comments: [...comments].sort(),
    days: [...days].sort((a, b) => a - b),
  }
}

// The entries of a list filter that occur in the trades; a cut that keeps none means no filter.
export function cutList<T>(list: readonly T[] | null, offered: readonly T[]): T[] | null {
  if (list === null) return null
  const kept = list.filter((v) => offered.includes(v))
  return kept.length ? kept : null
}

// A stored symbol, comment or weekday that no trade has can no longer hide every trade.
export function cutToAvailable(settings: AnalysisSettings, available: AvailableValues): AnalysisSettings {
  return {
    ...settings,
    symbols: cutList(settings.symbols, available.symbols),
    days: cutList(settings.days, available.days),
    comments: cutList(settings.comments, available.comments),
  }
}
