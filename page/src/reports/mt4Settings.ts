// Settings rows of a MetaTrader 4 report: symbol, period with its dates, and the inputs.
import { putText } from './reportText'
import type { ReportMeta } from './reportRecords'

const SYMBOL_KEYS = new Set(['symbol', 'ativo', 'símbolo', 'instrumento', 'символ'])
const PERIOD_KEYS = new Set(['period', 'período', 'periodo', 'zeitraum', 'период'])
const INPUT_KEYS = new Set(['parameters', 'parâmetros de entrada', 'entradas', 'eingaben', 'параметры входа', 'inputs'])

const SYMBOL = /^[A-Z0-9_.]+\b/
const TIMEFRAME = /\(([A-Za-z0-9_]+)\)/
const DATE = /(\d{4})\.(\d{2})\.(\d{2})/g
const INPUT = /([A-Za-z0-9_]+)=([^;]*)/g

function readPeriod(meta: ReportMeta, value: string): void {
  const timeframe = TIMEFRAME.exec(value)
  if (timeframe) meta.timeframe = timeframe[1]
  const dates = Array.from(value.matchAll(DATE), (m) => `${m[1]}-${m[2]}-${m[3]}`)
  if (dates.length > 0) meta.dateFrom = dates[0]
  if (dates.length > 1) meta.dateTo = dates[1]
}

function readInputs(meta: ReportMeta, value: string): void {
  for (const m of value.matchAll(INPUT)) {
    const v = m[2].trim()
    if (v) putText(meta.inputs, m[1], v)
  }
}

export function readMt4SettingsRow(cells: string[], meta: ReportMeta): void {
  if (cells.length < 2) return
  const key = cells[0].toLowerCase()
  const value = cells.length > 2 ? cells[2] : cells[1]
  if (SYMBOL_KEYS.has(key)) {
    const symbol = SYMBOL.exec(value)
    if (symbol) meta.symbol = symbol[0]
  } else if (PERIOD_KEYS.has(key)) {
    readPeriod(meta, value)
  } else if (INPUT_KEYS.has(key)) {
    readInputs(meta, value)
  }
}
