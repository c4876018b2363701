// Reads a MetaTrader 4 strategy-tester report: orders become pairs of synthetic in/out deals.
import { utcDateText } from '../stats/calendar'
import { parseHtmlDocument } from './htmlDocument'
import { newMt4Stats, readMt4FiguresRow } from './mt4Figures'
import { readMt4Header } from './mt4Header'
import { newOrdersState, readMt4OrderRow } from './mt4Orders'
import { readMt4SettingsRow } from './mt4Settings'
import { finishReport, newReportMeta, type ParsedReport } from './reportRecords'
import { tableNestingError } from './tableNesting'
import { rowAllCells, rowText, tableRows } from './tableRows'
import type { Deal } from '../stats/records'

export function readMt4Document(doc: Document): ParsedReport {
  const meta = newReportMeta('mt4')
  const stats = newMt4Stats()
  const deals: Deal[] = []
  readMt4Header(doc, meta)
  const rows = tableRows(doc).map((row) => ({ cells: rowAllCells(row), text: rowText(row) }))
  for (const row of rows) readMt4SettingsRow(row.cells, meta)
  for (const row of rows) readMt4FiguresRow(row.cells, stats)
  meta.deposit = typeof stats.initial_deposit === 'number' ? stats.initial_deposit : null
  const orders = newOrdersState(meta.deposit)
  for (const row of rows) readMt4OrderRow(row.cells, row.text, meta.symbol, orders, deals)

  if (deals.length > 0) {
    if (!meta.dateFrom) meta.dateFrom = utcDateText(deals[0].timeMs)
    if (!meta.dateTo) meta.dateTo = utcDateText(deals[deals.length - 1].timeMs)
  }
  const errors: string[] = []
  if (deals.length === 0) errors.push('MT4: deals table not found or empty')
  if (meta.deposit === null) errors.push('MT4: initial deposit not found')
  return finishReport(meta, stats, deals, errors)
}

export function parseMt4Report(text: string): ParsedReport {
  const nesting = tableNestingError(text)
  if (nesting !== null) return finishReport(newReportMeta('mt4'), newMt4Stats(), [], [`MT4: ${nesting}`])
  const parsed = parseHtmlDocument(text)
  if (parsed.error !== undefined) {
    return finishReport(newReportMeta('mt4'), newMt4Stats(), [], [`MT4: DOMParser: ${parsed.error}`])
  }
  return readMt4Document(parsed.doc)
}
