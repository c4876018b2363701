// Reads a MetaTrader 5 strategy-tester report. Never throws: problems are listed in the result's errors.
import { parseHtmlDocument } from './htmlDocument'
import { isDealsHeader, readDealRow } from './mt5Deals'
import { readResultsRow } from './mt5Results'
import { readSettingsRow, type SettingsState } from './mt5Settings'
import { finishReport, newReportMeta, type ParsedReport, type ReportMeta, type ReportStats } from './reportRecords'
import { rowCells, rowText, tableRows } from './tableRows'
import type { Deal } from '../stats/records'

type Section = 'head' | 'settings' | 'results' | 'orders' | 'deals'

const HEADINGS = new Map<string, Section>([
  ['settings', 'settings'],
  ['results', 'results'],
  ['orders', 'orders'],
  ['deals', 'deals'],
])

const BUILD_GROUP = /\(build\s+\d+\)/i

function readBroker(meta: ReportMeta, text: string): void {
  if (meta.broker !== null || !BUILD_GROUP.test(text)) return
  const broker = text.replace(BUILD_GROUP, '').trim()
  if (broker) meta.broker = broker
}

function failed(error: string): ParsedReport {
  return finishReport(newReportMeta('mt5'), {}, [], [error])
}

export function readMt5Document(doc: Document): ParsedReport {
  const rows = tableRows(doc)
  if (rows.length === 0) return failed('Не найдено таблиц отчёта')
  const meta = newReportMeta('mt5')
  const stats: ReportStats = {}
  const deals: Deal[] = []
  const extra: Record<string, string> = {}
  const settings: SettingsState = { inputsOpen: false }
  let section: Section = 'head'
  let dealsHeaderSeen = false

  for (const row of rows) {
    const text = rowText(row)
    readBroker(meta, text)
    const heading = HEADINGS.get(text.toLowerCase())
    if (heading) {
      section = heading
      if (heading === 'results') settings.inputsOpen = false
      if (heading === 'deals') dealsHeaderSeen = false
      continue
    }
    if (section === 'settings') {
      readSettingsRow(rowCells(row), meta, settings)
    } else if (section === 'results') {
      readResultsRow(rowCells(row), text, stats, extra)
    } else if (section === 'deals') {
      if (!dealsHeaderSeen) {
        dealsHeaderSeen = isDealsHeader(text)
        continue
      }
      const deal = readDealRow(rowCells(row), deals.length + 1)
      if (deal) deals.push(deal)
    }
  }

  const balanceDeal = deals.find((d) => d.type === 'balance')
  if (balanceDeal) meta.deposit = balanceDeal.profit
  else if (typeof stats.initial_deposit === 'number') meta.deposit = stats.initial_deposit
  if (Object.keys(extra).length > 0) stats.extra = extra

  const errors: string[] = []
  if (meta.expert === null && meta.symbol === null) errors.push('Settings не распознаны')
  if (deals.length === 0) errors.push('Таблица Deals пуста или не найдена')
  return finishReport(meta, stats, deals, errors)
}

export function parseMt5Report(text: string): ParsedReport {
  const parsed = parseHtmlDocument(text)
  if (parsed.error !== undefined) return failed(`DOMParser: ${parsed.error}`)
  return readMt5Document(parsed.doc)
}
