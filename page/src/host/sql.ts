import { invoke } from './invoke'

// The host's SQL service. Values bind to "$1", "$2", ... by position; a
// missing one binds NULL. Rows come back keyed by column name or alias:
// INTEGER and REAL as numbers, TEXT as strings, NULL as null, BLOB as an array
// of byte values. A failed call rejects with SQLite's error text.

export type SqlValue = string | number | boolean | null

export type SqlRow = Record<string, unknown>

export interface ExecuteResult {
  rowsAffected: number
  // Rowid of the last row the call inserted; 0 when it inserted none.
  lastInsertId: number
}

// A select's rows as arrays of the values in the order of `columns`: the names are sent once.
export interface SqlArrays {
  columns: string[]
  rows: unknown[][]
}

export interface SqlStatement {
  query: string
  values?: readonly SqlValue[]
}

// Opens the database (running its pending migrations) and answers the handle.
export function load(db: string): Promise<string> {
  return invoke<string>('plugin:sql|load', { db })
}

export function select<T = SqlRow>(db: string, query: string, values: readonly SqlValue[] = []): Promise<T[]> {
  return invoke<T[]>('plugin:sql|select', { db, query, values })
}

// For large reads: the same rows as `select`, with far fewer bytes to receive.
export function selectArrays(db: string, query: string, values: readonly SqlValue[] = []): Promise<SqlArrays> {
  return invoke<SqlArrays>('plugin:sql|select', { db, query, values, arrays: true })
}

export function execute(db: string, query: string, values: readonly SqlValue[] = []): Promise<ExecuteResult> {
  return invoke<ExecuteResult>('plugin:sql|execute', { db, query, values })
}

// Runs the statements in one transaction: all of them, or on a failure none.
export function batch(db: string, statements: readonly SqlStatement[]): Promise<ExecuteResult[]> {
  return invoke<ExecuteResult[]>('plugin:sql|batch', {
    db,
    statements: statements.map((s) => ({ query: s.query, values: s.values ?? [] })),
  })
}

export function close(db: string): Promise<boolean> {
  return invoke<boolean>('plugin:sql|close', { db })
}
