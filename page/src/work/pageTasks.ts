// The tasks of the page's worker by name, each the same function the page would call directly.
import { columnTrades, type AnalysisColumns } from '../analysis/analysisColumns'
import { correlationAnswer, type CorrChoice, type CorrTrade } from '../analysis/correlation'
import { tradeAnalysisAnswer, type TradeAnalysisChoice } from '../analysis/tradeAnalysis'
import { keptData } from './keptData'
import type { Handed, WorkTask } from './workProtocol'

// An ask on the trades of the analysis tabs, sent with the first ask for them.
interface AnalysisAsk<C> {
  data: number
  columns?: AnalysisColumns
  choice: C
}

const analysisTrades = keptData<CorrTrade[]>()
// each trade's P/L stands in its columns as the views count it
const NO_RESCALING = new Map<number, number>()

function tradesOf(input: AnalysisAsk<unknown>): CorrTrade[] {
  const columns = input.columns
  return analysisTrades(input.data, columns ? () => columnTrades(columns) : null)
}

function correlation(input: AnalysisAsk<CorrChoice>): Handed<unknown> {
  return { value: correlationAnswer(tradesOf(input), NO_RESCALING, input.choice), transfer: [] }
}

function tradeAnalysis(input: AnalysisAsk<TradeAnalysisChoice>): Handed<unknown> {
  return { value: tradeAnalysisAnswer(tradesOf(input), NO_RESCALING, input.choice), transfer: [] }
}

export const pageTasks: Readonly<Record<string, WorkTask>> = { correlation, tradeAnalysis }
