// The SQL service over real SQLite for the data-layer tests: the same migrations as the core, values
// carried as JSON and bound by "$N" position, rows mapped to JSON as the host's service does.
import Database from 'better-sqlite3'
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import type { ExecuteResult, SqlArrays, SqlService, SqlStatement, SqlValue } from '../../src/db/sqlService'
import { placeholderNames } from './sqlPlaceholders'

const DATABASE_ID = 'sqlite:lrv.db'
const MIGRATIONS = join(__dirname, '../../../src/host/sql/migrations')

export type SqlCall =
  | { op: 'load'; db: string }
  | { op: 'select'; db: string; query: string; values: unknown[] }
  | { op: 'selectArrays'; db: string; query: string; values: unknown[] }
  | { op: 'execute'; db: string; query: string; values: unknown[] }
  | { op: 'batch'; db: string; statements: { query: string; values: unknown[] }[] }

export interface TestSql {
  service: SqlService
  // every call the service received, in order, with its arguments as they crossed the wire
  calls: SqlCall[]
  // the service's open connection, for setting up and checking the data
  connection(): Database
  close(): void
}

// Migration texts in version order (the number before the first "_" of the file name).
function migrationTexts(): string[] {
  return readdirSync(MIGRATIONS)
    .filter((f) => f.endsWith('.sql'))
    .map((f) => ({ version: Number.parseInt(f, 10), text: readFileSync(join(MIGRATIONS, f), 'utf8') }))
    .sort((a, b) => a.version - b.version)
    .map((m) => m.text)
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e)
}

// A JSON value bound as the service binds it: integers as 64-bit integers, other numbers as reals,
// booleans as 1 or 0, lists and records as their JSON text.
function bindable(value: unknown): unknown {
  if (value === null || value === undefined) return null
  if (typeof value === 'boolean') return value ? 1n : 0n
  if (typeof value === 'number')
    return Number.isInteger(value) && Math.abs(value) < 2 ** 63 ? BigInt(value) : value
  if (typeof value === 'string') return value
  return JSON.stringify(value)
}

// Named bindings for better-sqlite3: "$N" takes values[N - 1], NULL past the end.
function bindings(query: string, values: readonly unknown[]): Record<string, unknown> | null {
  const names = placeholderNames(query)
  if (names.length === 0) return null
  const bound: Record<string, unknown> = {}
  for (const name of names) {
    if (name === '?' || /^\?\d+$/.test(name)) throw new Error(`the test service binds only $N placeholders, not ${name}`)
    const digits = /^\$(\d+)$/.exec(name)
    const position = digits && name.length <= 10 ? Number(digits[1]) : 0
    if (position === 0) throw new Error(`unsupported placeholder ${name}: values are bound as $1, $2, ...`)
    bound[name.slice(1)] = position <= values.length ? bindable(values[position - 1]) : null
  }
  return bound
}

function cell(value: unknown): unknown {
  return Buffer.isBuffer(value) ? Array.from(value) : value
}

function rowObject(row: unknown): Record<string, unknown> {
  const out: Record<string, unknown> = {}
  for (const [key, value] of Object.entries(row as Record<string, unknown>)) out[key] = cell(value)
  return out
}

interface Outcome {
  rows: Record<string, unknown>[]
  executed: ExecuteResult
}

function runStatement(db: Database, query: string, values: readonly unknown[]): Outcome {
  const stmt = db.prepare(query)
  const params = bindings(query, values)
  const args = params ? [params] : []
  const totals = db.prepare('SELECT changes() AS changes, total_changes() AS total, last_insert_rowid() AS id')
  const before = (totals.get() as { total: number }).total
  let rows: Record<string, unknown>[] = []
  if (stmt.reader) rows = stmt.all(...args).map(rowObject)
  else stmt.run(...args)
  const after = totals.get() as { changes: number; total: number; id: number }
  return { rows, executed: { rowsAffected: after.total !== before ? after.changes : 0, lastInsertId: after.id } }
}

// A select's rows as the service answers them when asked for arrays.
function selectArrays(db: Database, query: string, values: readonly unknown[]): SqlArrays {
  const stmt = db.prepare(query)
  const params = bindings(query, values)
  const columns = stmt.reader ? stmt.columns().map((c) => c.name) : []
  const rows = stmt.reader ? (stmt.raw(true).all(...(params ? [params] : [])) as unknown[][]) : []
  if (!stmt.reader) stmt.run(...(params ? [params] : []))
  return { columns, rows: rows.map((row) => row.map(cell)) }
}

// The answer of a call arrives later, as it does over the bridge; the work is done when the call is made.
function answerLater<T>(work: () => T): Promise<T> {
  let result: { ok: true; value: T } | { ok: false; error: string }
  try {
    result = { ok: true, value: JSON.parse(JSON.stringify(work())) as T }
  } catch (e) {
    result = { ok: false, error: errorText(e) }
  }
  return new Promise((resolve, reject) =>
    setTimeout(() => (result.ok ? resolve(result.value) : reject(result.error)), 0),
  )
}

// Values as they arrive after crossing the wire as JSON.
function wireValues(values: readonly SqlValue[]): unknown[] {
  return JSON.parse(JSON.stringify(values)) as unknown[]
}

function wireStatements(statements: readonly SqlStatement[]): { query: string; values: unknown[] }[] {
  return statements.map((s) => ({ query: s.query, values: wireValues(s.values ?? []) }))
}

// A service over a fresh database file "lrv.db" in `folder` (a new temporary folder by default).
export function openTestSql(folder?: string): TestSql {
  const root = folder ?? mkdtempSync(join(tmpdir(), 'lrv-db-'))
  const path = join(root, 'lrv.db')
  const calls: SqlCall[] = []
  let db: Database | null = null
  let pending: string[] | null = migrationTexts()
  let migrationError: string | null = null

  function open(): Database {
    mkdirSync(dirname(path), { recursive: true })
    const created = !existsSync(path)
    const conn = new Database(path, { timeout: 5000 })
    try {
      conn.prepare('SELECT count(*) FROM sqlite_master').get()
      if (created) conn.prepare('PRAGMA journal_mode = WAL').get()
      conn.prepare('PRAGMA foreign_keys = ON').run()
    } catch (e) {
      conn.close()
      throw e
    }
    return conn
  }

  function migrate(conn: Database, texts: string[]): void {
    for (const text of texts) {
      conn.exec('BEGIN')
      try {
        conn.exec(text)
        conn.exec('COMMIT')
      } catch (e) {
        if (conn.inTransaction) conn.exec('ROLLBACK')
        throw e
      }
    }
  }

  function loaded(name: string): Database {
    if (name !== DATABASE_ID || !db) throw new Error(`database ${name} is not loaded`)
    return db
  }

  const service: SqlService = {
    load(name) {
      calls.push({ op: 'load', db: name })
      return answerLater(() => {
        if (name !== DATABASE_ID) throw new Error(`unknown database ${name}: only ${DATABASE_ID} can be loaded`)
        if (migrationError) throw new Error(migrationError)
        if (db) return name
        const conn = open()
        if (pending) {
          const texts = pending
          pending = null
          try {
            migrate(conn, texts)
          } catch (e) {
            migrationError = errorText(e)
            conn.close()
            throw e
          }
        }
        db = conn
        return name
      })
    },
    select<T>(name: string, query: string, values: readonly SqlValue[]) {
      const args = wireValues(values)
      calls.push({ op: 'select', db: name, query, values: args })
      return answerLater(() => runStatement(loaded(name), query, args).rows as T[])
    },
    selectArrays(name, query, values) {
      const args = wireValues(values)
      calls.push({ op: 'selectArrays', db: name, query, values: args })
      return answerLater(() => selectArrays(loaded(name), query, args))
    },
    execute(name, query, values) {
      const args = wireValues(values)
      calls.push({ op: 'execute', db: name, query, values: args })
      return answerLater(() => runStatement(loaded(name), query, args).executed)
    },
    batch(name, statements) {
      const args = wireStatements(statements)
      calls.push({ op: 'batch', db: name, statements: args })
      return answerLater(() => {
        const conn = loaded(name)
        if (args.length === 0) return []
        conn.exec('BEGIN IMMEDIATE')
        try {
          const results = args.map((s) => runStatement(conn, s.query, s.values).executed)
          conn.exec('COMMIT')
          return results
        } catch (e) {
          if (conn.inTransaction) conn.exec('ROLLBACK')
          throw e
        }
      })
    },
  }

  return {
    service,
    calls,
    connection() {
      if (!db) throw new Error('the test database is not loaded yet')
      return db
    },
    close() {
      db?.close()
      db = null
      if (!folder) rmSync(root, { recursive: true, force: true })
    },
  }
}
