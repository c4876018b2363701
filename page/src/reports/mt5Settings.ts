// Settings rows of a MetaTrader 5 report: expert, symbol, period, the inputs, and the deposit and
// currency that real reports print here rather than under Results.
import { parseInputLine } from './inputLine'
import { applyResultValue, findResultLabel } from './mt5ResultLabels'
import { collapseSpace } from './reportText'
import type { ReportMeta, ReportStats } from './reportRecords'

const PERIOD_WITH_RANGE = /^(\S+)\s*\((\d{4})\.(\d{2})\.(\d{2})\s*-\s*(\d{4})\.(\d{2})\.(\d{2})\)/

export interface SettingsState {
  inputsOpen: boolean
}

function applyPeriod(meta: ReportMeta, value: string): void {
  const m = PERIOD_WITH_RANGE.exec(value)
  if (m) {
    meta.timeframe = m[1]
    meta.dateFrom = `${m[2]}-${m[3]}-${m[4]}`
    meta.dateTo = `${m[5]}-${m[6]}-${m[7]}`
  } else {
    meta.timeframe = value.split(' ')[0] || null
  }
}

const INITIAL_DEPOSIT = findResultLabel('Initial Deposit')

export function readSettingsRow(cells: string[], meta: ReportMeta, stats: ReportStats, state: SettingsState): void {
  if (cells.length < 2) return
  const label = collapseSpace(cells[0]).replace(/:$/, '')
  const value = collapseSpace(cells[1])
  switch (label) {
    case 'Expert':
      meta.expert = value || null
      state.inputsOpen = false
      break
    case 'Symbol':
      meta.symbol = value || null
      state.inputsOpen = false
      break
    case 'Period':
      state.inputsOpen = false
      applyPeriod(meta, value)
      break
    case 'Inputs':
      state.inputsOpen = true
      parseInputLine(value, meta.inputs)
      break
    case 'Initial Deposit':
      if (INITIAL_DEPOSIT && value !== '') applyResultValue(stats, INITIAL_DEPOSIT, value)
      break
    case 'Currency':
      meta.currency = value || null
      break
    case '':
      if (state.inputsOpen) parseInputLine(value, meta.inputs)
      break
  }
}
