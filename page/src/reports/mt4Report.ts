// Reads a MetaTrader 4 strategy-tester report: orders become pairs of synthetic in/out deals.
import { runStepsInSlices, workSlices } from '../kit/workSlices'
import { utcDateText } from '../stats/calendar'
import { runSteps } from '../stats/sortSteps'
import { parseHtmlDocument } from './htmlDocument'
import { newMt4Stats, readMt4FiguresRow } from './mt4Figures'
import { readMt4Header, readMt4HeaderText } from './mt4Header'
import { settleCloseMoneySteps } from './mt4Money'
import { newOrdersState, readMt4OrderRow } from './mt4Orders'
import { readMt4SettingsRow } from './mt4Settings'
import { finishReport, newReportMeta, type ParsedReport, type ReportMeta } from './reportRecords'
import { readRowsInParts, type PartsRead, type TextPart } from './rowsInParts'
import { nestingRefusal, tableNestingError } from './tableNesting'
import { rowAllCells, rowText, tableRows, type ReportRow } from './tableRows'
import type { Deal } from '../stats/records'

// The rows' passes, a step a row; each row's cells are every data cell inside it.
function* mt4RowsSteps(meta: ReportMeta, rows: readonly ReportRow[]): Generator<void, ParsedReport, void> {
  const stats = newMt4Stats()
  const deals: Deal[] = []
  for (const row of rows) {
    readMt4SettingsRow(row.cells, meta)
    yield
  }
  for (const row of rows) {
    readMt4FiguresRow(row.cells, stats)
    yield
  }
  meta.deposit = typeof stats.initial_deposit === 'number' ? stats.initial_deposit : null
  const orders = newOrdersState(meta.deposit)
  for (const row of rows) {
    readMt4OrderRow(row.cells, row.text, meta.symbol, orders, deals)
    yield
  }
  yield* settleCloseMoneySteps(orders)

  if (deals.length > 0) {
    if (!meta.dateFrom) meta.dateFrom = utcDateText(deals[0].timeMs)
    if (!meta.dateTo) meta.dateTo = utcDateText(deals[deals.length - 1].timeMs)
  }
  const errors: string[] = []
  if (deals.length === 0) errors.push('MT4: deals table not found or empty')
  if (meta.deposit === null) errors.push('MT4: initial deposit not found')
  return finishReport(meta, stats, deals, errors)
}

export function readMt4Document(doc: Document): ParsedReport {
  const meta = newReportMeta('mt4')
  readMt4Header(doc, meta)
  const rows = tableRows(doc).map((row) => ({ cells: rowAllCells(row), text: rowText(row) }))
  return runSteps(mt4RowsSteps(meta, rows))
}

function failed(error: string): ParsedReport {
  return finishReport(newReportMeta('mt4'), newMt4Stats(), [], [error])
}

export function parseMt4Report(text: string): ParsedReport {
  const nesting = tableNestingError(text)
  if (nesting !== null) return failed(`MT4: ${nesting}`)
  const parsed = parseHtmlDocument(text)
  if (parsed.error !== undefined) return failed(`MT4: DOMParser: ${parsed.error}`)
  return readMt4Document(parsed.doc)
}

const TABLE_START = /<table(?=[\s/>])/i
// a block with a style, which the header reads wherever it stands
const STYLED_DIV = /<div(?=[\s/>])[^>]*\sstyle(?=[\s=/>])/i

// The text before the first table, when no block with a style stands after it: the header's blocks
// are then read from it alone as from the whole document. Null otherwise. The parts after it are
// looked through one at a time, with a pause between them.
async function headerText(parts: readonly string[], pause: () => Promise<void>): Promise<string | null> {
  let head = ''
  let at = 0
  let cut = -1
  for (; at < parts.length && cut < 0; at++) {
    const kept = head.length
    head += parts[at]
    cut = head.slice(Math.max(0, kept - 6)).search(TABLE_START)
    if (cut >= 0) cut += Math.max(0, kept - 6)
  }
  if (cut < 0) return null
  let tail = head.slice(cut)
  head = head.slice(0, cut)
  for (; ; at++) {
    if (STYLED_DIV.test(tail)) return null
    if (at >= parts.length) return head
    await pause()
    const lastTag = tail.lastIndexOf('<')
    tail = tail.slice(lastTag < 0 ? tail.length : lastTag) + parts[at]
  }
}

// As parseMt4Report, reading the text as its parts arrive and its rows in slices: `pause` is
// awaited between slices with the share of the text read so far (0 to 1). A text whose tables
// nest, whose markup the fast reader does not follow, or whose header blocks stand beside or
// after its tables is read in one go; the header is read without the HTML parser.
export async function parseMt4ReportInParts(
  first: TextPart[],
  rest: AsyncIterable<TextPart>,
  pause: (share: number) => Promise<void>,
): Promise<PartsRead> {
  const rows: ReportRow[] = []
  const read = await readRowsInParts(first, rest, pause, (row) => rows.push(row), { deepestTable: 1 })
  const parts = read.parts
  if (read.state === 'nested') return { report: failed(`MT4: ${nestingRefusal()}`), parts }
  const head = read.state === 'done' ? await headerText(parts, () => pause(1)) : null
  const meta = newReportMeta('mt4')
  if (head === null || !readMt4HeaderText(head, meta)) return { report: parseMt4Report(parts.join('')), parts }
  const report = await runStepsInSlices(mt4RowsSteps(meta, rows), workSlices(() => pause(1)))
  return { report, parts }
}
