// The correlation tab's answer, computed by the page's worker on the trades' columns.
import { toRaw } from 'vue'
import type { WorkClient } from '../work/workClient'
import { sentData } from '../work/sentData'
import type { CorrChoice, CorrelationAnswer, CorrTrade } from './correlation'
import { columnBuffers, correlationColumns } from './correlationColumns'
import type { PlMap } from './tradeRows'

interface CorrInputs {
  trades: readonly CorrTrade[]
  plMap: PlMap
}

const send = sentData<CorrInputs>((a, b) => a.trades === b.trades && a.plMap === b.plMap)

export function askCorrelation(
  work: WorkClient,
  trades: readonly CorrTrade[],
  plMap: PlMap,
  choice: CorrChoice,
  signal?: AbortSignal,
): Promise<CorrelationAnswer> {
  const inputs = { trades: toRaw(trades), plMap: toRaw(plMap) }
  return send<CorrelationAnswer>(
    work,
    inputs,
    {
      task: 'correlation',
      input: (data) => ({ data, choice: { ...choice } }),
      columns: ({ trades, plMap }) => {
        const columns = correlationColumns(trades, plMap)
        return { columns, transfer: columnBuffers(columns) }
      },
    },
    signal,
  )
}
