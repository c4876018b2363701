// Keeps the trades that pass every filter of the analysis settings that counts.
import { isoWeekday, utcDateText, utcHour } from './calendar'
import type { AnalysisSettings, Trade } from './records'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

function counts<T>(list: T[] | null): list is T[] {
  return list !== null && list.length > 0
}

export function filterTrades<T extends Trade>(trades: T[], settings: AnalysisSettings): T[] {
  return runSteps(filterTradesSteps(trades, settings))
}

// A step a few trades.
export function* filterTradesSteps<T extends Trade>(trades: T[], settings: AnalysisSettings): Generator<void, T[], void> {
  const passes = passing(settings)
  const kept: T[] = []
  let counted = 0
  for (const trade of trades) {
    if (passes(trade)) kept.push(trade)
    if (stepEnds(counted++)) yield
  }
  return kept
}

function passing(settings: AnalysisSettings): (trade: Trade) => boolean {
  const { symbols, dateFrom, dateTo, days, timeRanges, comments } = settings
  const search = (settings.commentSearch ?? '').trim().toLowerCase()
  return (trade) => {
    if (counts(symbols) && !symbols.includes(trade.symbol)) return false
    if (dateFrom || dateTo) {
      const date = utcDateText(trade.openTimeMs)
      if (dateFrom && date < dateFrom) return false
      if (dateTo && date > dateTo) return false
    }
    if (counts(days) && !days.includes(isoWeekday(trade.openTimeMs))) return false
    if (counts(timeRanges)) {
      const hour = utcHour(trade.openTimeMs)
      if (!timeRanges.some((range) => range.from <= hour && hour <= range.to)) return false
    }
    const comment = trade.commentOpen ?? ''
    if (counts(comments) && !comments.includes(comment)) return false
    if (search && !comment.toLowerCase().includes(search)) return false
    return true
  }
}
