// Reads a MetaTrader 5 strategy-tester report. Never throws: problems are listed in the result's errors.
import { parseHtmlDocument } from './htmlDocument'
import { readHtmlRows } from './htmlRows'
import { isDealsHeader, readDealRow } from './mt5Deals'
import { readResultsRow } from './mt5Results'
import { readSettingsRow, type SettingsState } from './mt5Settings'
import { finishReport, newReportMeta, type ParsedReport, type ReportMeta, type ReportStats } from './reportRecords'
import { nestingRefusal, tableNestingError } from './tableNesting'
import { onePart, readRowsInParts, type PartsRead, type TextPart } from './rowsInParts'
import { documentRows, type ReportRow } from './tableRows'
import type { Deal } from '../stats/records'

type Section = 'head' | 'settings' | 'results' | 'orders' | 'deals'

const HEADINGS = new Map<string, Section>([
  ['settings', 'settings'],
  ['results', 'results'],
  ['orders', 'orders'],
  ['deals', 'deals'],
])

const BUILD_GROUP = /\(build\s+\d+\)/i

const LONGEST_HEADING = Math.max(...Array.from(HEADINGS.keys(), (h) => h.length))

function readBroker(meta: ReportMeta, text: string): void {
  if (meta.broker !== null || !BUILD_GROUP.test(text)) return
  const broker = text.replace(BUILD_GROUP, '').trim()
  if (broker) meta.broker = broker
}

function failed(error: string): ParsedReport {
  return finishReport(newReportMeta('mt5'), {}, [], [error])
}

// The walk over the rows, one at a time.
interface Mt5Walk {
  rows: number
  meta: ReportMeta
  stats: ReportStats
  deals: Deal[]
  extra: Record<string, string>
  settings: SettingsState
  section: Section
  dealsHeaderSeen: boolean
}

function newWalk(): Mt5Walk {
  return {
    rows: 0,
    meta: newReportMeta('mt5'),
    stats: {},
    deals: [],
    extra: {},
    settings: { inputsOpen: false },
    section: 'head',
    dealsHeaderSeen: false,
  }
}

function walkRow(walk: Mt5Walk, row: ReportRow): void {
  walk.rows += 1
  const text = row.text
  readBroker(walk.meta, text)
  const heading = text.length <= LONGEST_HEADING ? HEADINGS.get(text.toLowerCase()) : undefined
  if (heading) {
    walk.section = heading
    if (heading === 'results') walk.settings.inputsOpen = false
    if (heading === 'deals') walk.dealsHeaderSeen = false
    return
  }
  if (walk.section === 'settings') {
    readSettingsRow(row.cells, walk.meta, walk.stats, walk.settings)
  } else if (walk.section === 'results') {
    readResultsRow(row.cells, text, walk.stats, walk.extra)
  } else if (walk.section === 'deals') {
    if (!walk.dealsHeaderSeen) {
      walk.dealsHeaderSeen = isDealsHeader(text)
      return
    }
    const deal = readDealRow(row.cells, walk.deals.length + 1)
    if (deal) walk.deals.push(deal)
  }
}

function finishWalk(walk: Mt5Walk): ParsedReport {
  if (walk.rows === 0) return failed('Не найдено таблиц отчёта')
  const { meta, stats, deals, extra } = walk
  const balanceDeal = deals.find((d) => d.type === 'balance')
  if (balanceDeal) meta.deposit = balanceDeal.profit
  else if (typeof stats.initial_deposit === 'number') meta.deposit = stats.initial_deposit
  if (Object.keys(extra).length > 0) stats.extra = extra

  const errors: string[] = []
  if (meta.expert === null && meta.symbol === null) errors.push('Settings не распознаны')
  if (deals.length === 0) errors.push('Таблица Deals пуста или не найдена')
  return finishReport(meta, stats, deals, errors)
}

export function readMt5Rows(rows: ReportRow[]): ParsedReport {
  const walk = newWalk()
  for (const row of rows) walkRow(walk, row)
  return finishWalk(walk)
}

// The rows come from the fast reader; a text in which it finds no row, or markup it does not follow,
// is read through the page's HTML parser.
export function parseMt5Report(text: string): ParsedReport {
  const nesting = tableNestingError(text)
  if (nesting !== null) return failed(nesting)
  const walk = newWalk()
  if (readHtmlRows(text, (row) => walkRow(walk, row)) && walk.rows > 0) return finishWalk(walk)
  const parsed = parseHtmlDocument(text)
  if (parsed.error !== undefined) return failed(`DOMParser: ${parsed.error}`)
  return readMt5Rows(documentRows(parsed.doc))
}

// As parseMt5Report, reading the text as its parts arrive, in slices: `pause` is awaited between
// slices and between parts with the share of the text read so far (0 to 1). `first` is what of the
// text has arrived already. A text the fast reader refuses is then read in one go.
export async function parseMt5ReportInParts(
  first: TextPart[],
  rest: AsyncIterable<TextPart>,
  pause: (share: number) => Promise<void>,
  clock: () => number = () => performance.now(),
): Promise<PartsRead> {
  const walk = newWalk()
  const read = await readRowsInParts(first, rest, pause, (row) => walkRow(walk, row), { clock })
  const parts = read.parts
  if (read.state === 'nested') return { report: failed(nestingRefusal()), parts }
  if (read.state === 'done' && walk.rows > 0) return { report: finishWalk(walk), parts }
  const text = parts.join('')
  const parsed = parseHtmlDocument(text)
  if (parsed.error !== undefined) return { report: failed(`DOMParser: ${parsed.error}`), parts }
  return { report: readMt5Rows(documentRows(parsed.doc)), parts }
}

// As parseMt5Report, reading the text in slices: `pause` is awaited between them with the share of
// the text read so far (0 to 1). A text the fast reader refuses is then read in one go.
export async function parseMt5ReportInSlices(
  text: string,
  pause: (share: number) => Promise<void>,
  clock: () => number = () => performance.now(),
): Promise<ParsedReport> {
  return (await parseMt5ReportInParts([], onePart(text), pause, clock)).report
}
