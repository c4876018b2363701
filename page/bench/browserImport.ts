// Runs inside the served page: parses the report as the import does and stores it through the page's
// database layer over the host's SQL service, times both, and removes the stored backtest again.
import { dealParts, newStoreKey } from '../src/db/dealRows'
import { reportDb } from '../src/db/reportDb'
import { parseMt5Report } from '../src/reports/mt5Report'
import { benchReport, compareHostileRows, parseWithDocument, timed } from './importFigures'

export async function runImportBench(dealCount: number) {
  await reportDb.listReports()
  // One flat string, as the report's text arrives from the core in a JSON answer.
  const text = JSON.parse(JSON.stringify(benchReport(dealCount))) as string
  const parsed = timed(() => parseMt5Report(text))
  if (!parsed.value.ok) throw new Error(`the report did not parse: ${parsed.value.errors.join('; ')}`)
  const start = performance.now()
  const id = await reportDb.insertReport(parsed.value, { name: 'bench', source: 'import-mt5' })
  const storeMs = performance.now() - start
  const stored = (await reportDb.getDeals(id)).length
  // The page's own share of storing: the deal statements and the JSON text of the calls.
  const prepared = timed(() => JSON.stringify([...dealParts(parsed.value.deals, newStoreKey())]).length)
  await reportDb.deleteReport(id)
  const document = timed(() => parseWithDocument(text))
  return {
    deals: parsed.value.deals.length,
    utf16Bytes: text.length * 2 + 2,
    parseMs: parsed.ms,
    storeMs,
    stored,
    preparedMs: prepared.ms,
    callBytes: prepared.value,
    documentParseMs: document.ms,
    sameReport: JSON.stringify(document.value) === JSON.stringify(parsed.value),
    hostile: compareHostileRows(200),
  }
}
