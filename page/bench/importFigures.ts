// What the import benchmark measures, in the browser and under jsdom: the large tester report, its
// parse by the import and through the HTML parser, and whether both read the same.
import { readHtmlRows } from '../src/reports/htmlRows'
import { parseMt5Report, readMt5Rows } from '../src/reports/mt5Report'
import type { ParsedReport } from '../src/reports/reportRecords'
import { documentRows, type ReportRow } from '../src/reports/tableRows'
import { hostileMt5Report } from '../tests/fixtures/hostileMt5Report'
import { largeMt5Report } from '../tests/fixtures/largeMt5Report'

// The generated report with its rows dressed as the terminal writes them, one a line.
export function benchReport(dealCount: number): string {
  return largeMt5Report(dealCount).replaceAll('<tr>', '\n<tr bgcolor="#F7F7F7" align="right">')
}

export function timed<T>(work: () => T): { value: T; ms: number } {
  const start = performance.now()
  const value = work()
  return { value, ms: performance.now() - start }
}

export function parseWithDocument(html: string): ParsedReport {
  return readMt5Rows(documentRows(new DOMParser().parseFromString(html, 'text/html')))
}

// Parse times of the import and, unless `withDocument` is false, of the reading through the HTML parser.
export function measureParse(html: string, withDocument: boolean) {
  const fast = timed(() => parseMt5Report(html))
  const slow = withDocument ? timed(() => parseWithDocument(html)) : null
  return {
    deals: fast.value.deals.length,
    parseMs: fast.ms,
    documentParseMs: slow ? slow.ms : null,
    sameReport: slow ? JSON.stringify(slow.value) === JSON.stringify(fast.value) : null,
  }
}

// How many of the generated hostile reports the fast reader reads exactly as this HTML parser does.
export function compareHostileRows(count: number): { same: number; count: number } {
  let same = 0
  for (let seed = 1; seed <= count; seed++) {
    const html = hostileMt5Report(seed)
    const rows = documentRows(new DOMParser().parseFromString(html, 'text/html'))
    const read: ReportRow[] = []
    const followed = readHtmlRows(html, (row) => read.push(row))
    if (followed && JSON.stringify(read) === JSON.stringify(rows)) same += 1
  }
  return { same, count }
}
