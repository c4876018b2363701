// The tasks of the page's worker by name, each the same function the page would call directly.
import { correlationAnswer, type CorrChoice, type CorrTrade } from '../analysis/correlation'
import { columnTrades, type CorrColumns } from '../analysis/correlationColumns'
import { keptData } from './keptData'
import type { Handed, WorkTask } from './workProtocol'

export interface CorrelationAsk {
  data: number
  // with the first ask for the data
  columns?: CorrColumns
  choice: CorrChoice
}

const correlationTrades = keptData<CorrTrade[]>()
const NO_RESCALING = new Map<number, number>()

function correlation(input: CorrelationAsk): Handed<unknown> {
  const trades = correlationTrades(input.data, input.columns ? () => columnTrades(input.columns!) : null)
  return { value: correlationAnswer(trades, NO_RESCALING, input.choice), transfer: [] }
}

export const pageTasks: Readonly<Record<string, WorkTask>> = { correlation }
