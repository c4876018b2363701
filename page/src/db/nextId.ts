import type { DbContext } from './dbContext'

// The next free integer key of a table (the one the engine would give), read inside a queued job so
// that the statements of one batch can name the row that its first statement inserts.
export async function nextId(db: DbContext, table: 'reports' | 'portfolios'): Promise<number> {
  const rows = await db.select<{ id: number }>(`SELECT COALESCE(MAX(id), 0) + 1 AS id FROM ${table}`)
  return rows[0].id
}
