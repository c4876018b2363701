// Results rows of a MetaTrader 5 report: label cells ending with a colon, each followed by its value.
import { applyResultValue, findResultLabel } from './mt5ResultLabels'
import { collapseSpace, putText } from './reportText'
import type { ReportStats } from './reportRecords'

const HISTORY_QUALITY = /history quality\D*(\d+)/i

export function readResultsRow(cells: string[], text: string, stats: ReportStats, extra: Record<string, string>): void {
  if (stats.history_quality === undefined || stats.history_quality === null) {
    const m = HISTORY_QUALITY.exec(text)
    if (m) stats.history_quality = parseInt(m[1], 10)
  }
  let i = 0
  while (i < cells.length) {
    const cell = cells[i]
    if (!cell.endsWith(':') || i + 1 >= cells.length) {
      i += 1
      continue
    }
    const value = collapseSpace(cells[i + 1])
    if (value === '') {
      i += 1
      continue
    }
    i += 2
    const label = collapseSpace(cell.slice(0, -1))
    const known = findResultLabel(label)
    if (known) applyResultValue(stats, known, value)
    else if (label !== '') putText(extra, label, value)
  }
}
