// The bench's node side: the parse under jsdom, and the same store as the page's, sent from node
// straight to the program's SQL service over loopback, to tell the host's share of a store from
// the browser's.
import { createReportDb } from '../src/db/reportDb'
import type { SqlService, SqlStatement, SqlValue } from '../src/db/sqlService'
import { parseMt5Report } from '../src/reports/mt5Report'

export { benchReport, measureParse } from './importFigures'

function loopbackSql(origin: string, token: string): SqlService {
  async function call<T>(op: string, args: Record<string, unknown>): Promise<T> {
    const response = await fetch(`${origin}/ipc/${encodeURIComponent(`plugin:sql|${op}`)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token },
      body: JSON.stringify(args),
    })
    const reply = (await response.json()) as { ok: boolean; value?: T; error?: string }
    if (!reply.ok) throw new Error(reply.error)
    return reply.value as T
  }
  return {
    load: (db: string) => call('load', { db }),
    select: (db: string, query: string, values: readonly SqlValue[]) => call('select', { db, query, values }),
    selectArrays: (db: string, query: string, values: readonly SqlValue[]) =>
      call('select', { db, query, values, arrays: true }),
    execute: (db: string, query: string, values: readonly SqlValue[]) => call('execute', { db, query, values }),
    batch: (db: string, statements: readonly SqlStatement[]) =>
      call('batch', { db, statements: statements.map((s) => ({ query: s.query, values: s.values ?? [] })) }),
  }
}

export async function storeFromNode(origin: string, token: string, text: string): Promise<number> {
  const db = createReportDb(loopbackSql(origin, token))
  await db.listReports()
  const report = parseMt5Report(text)
  const start = performance.now()
  const id = await db.insertReport(report, { name: 'bench', source: 'import-mt5' })
  const ms = performance.now() - start
  await db.deleteReport(id)
  return ms
}
