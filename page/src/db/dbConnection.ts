// The page's one database handle: opened on first use, shared by every caller, kept for the page's life.
import type { SqlService } from './sqlService'

export const DATABASE_ID = 'sqlite:lrv.db'

export type OpenDatabase = () => Promise<string>

async function openWithSetup(sql: SqlService): Promise<string> {
  const db = await sql.load(DATABASE_ID)
  await sql.execute(db, 'PRAGMA foreign_keys = ON', [])
  try {
    // asked before it is set: setting it writes, and the first write waits for the library's check
    const mode = await sql.select<{ journal_mode?: unknown }>(db, 'SELECT journal_mode FROM pragma_journal_mode', [])
    if (String(mode[0]?.journal_mode).toLowerCase() !== 'wal') await sql.select(db, 'PRAGMA journal_mode = WAL', [])
    await sql.execute(db, 'PRAGMA busy_timeout = 5000', [])
  } catch {
    // The engine runs without them; the open stands.
  }
  return db
}

// Concurrent first calls wait for one open; a failed open is tried again by the next call.
export function createDbConnection(sql: SqlService): OpenDatabase {
  let handle: string | null = null
  let opening: Promise<string> | null = null
  return () => {
    if (handle !== null) return Promise.resolve(handle)
    if (!opening) {
      opening = openWithSetup(sql).then(
        (db) => {
          handle = db
          opening = null
          return db
        },
        (error: unknown) => {
          opening = null
          throw error
        },
      )
    }
    return opening
  }
}
