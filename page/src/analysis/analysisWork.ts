// The analysis tabs' answers, computed by the page's worker on the trades' columns, which go over
// once for each set of trades and P/L map and serve every tab.
import { toRaw } from 'vue'
import type { WorkClient } from '../work/workClient'
import { sentData } from '../work/sentData'
import { columnBuffers, analysisColumns } from './analysisColumns'
import type { CorrChoice, CorrelationAnswer, CorrTrade } from './correlation'
import type { TradeAnalysisAnswer, TradeAnalysisChoice } from './tradeAnalysis'
import type { PlMap } from './tradeRows'

interface AnalysisInputs {
  trades: readonly CorrTrade[]
  plMap: PlMap
}

const send = sentData<AnalysisInputs>((a, b) => a.trades === b.trades && a.plMap === b.plMap)

function askAnalysis<R>(
  work: WorkClient,
  task: string,
  trades: readonly CorrTrade[],
  plMap: PlMap,
  choice: object,
  signal?: AbortSignal,
): Promise<R> {
  const inputs = { trades: toRaw(trades), plMap: toRaw(plMap) }
  return send<R>(
    work,
    inputs,
    {
      task,
      input: (data) => ({ data, choice: structuredClone(toRaw(choice)) }),
      columns: (given) => {
        const columns = analysisColumns(given.trades, given.plMap)
        return { columns, transfer: columnBuffers(columns) }
      },
    },
    signal,
  )
}

export function askCorrelation(work: WorkClient, trades: readonly CorrTrade[], plMap: PlMap, choice: CorrChoice, signal?: AbortSignal) {
  return askAnalysis<CorrelationAnswer>(work, 'correlation', trades, plMap, choice, signal)
}

export function askTradeAnalysis(
  work: WorkClient,
  trades: readonly CorrTrade[],
  plMap: PlMap,
  choice: TradeAnalysisChoice,
  signal?: AbortSignal,
) {
  return askAnalysis<TradeAnalysisAnswer>(work, 'tradeAnalysis', trades, plMap, choice, signal)
}
