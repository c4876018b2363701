// What the data layer needs of the SQL service: the host's service in the page, real SQLite in tests.
// A failing call fails with the service's error text.

export type SqlValue = string | number | boolean | null

export type SqlRow = Record<string, unknown>

export interface SqlStatement {
  query: string
  values: SqlValue[]
}

export interface SqlExecuted {
  rowsAffected: number
  lastInsertId: number
}

export interface SqlService {
  // Opens the database by its identifier (pending migrations run first) and answers its handle.
  load(db: string): Promise<string>
  // "$N" binds values[N - 1]; a position past the end binds NULL.
  select<T = SqlRow>(db: string, query: string, values: SqlValue[]): Promise<T[]>
  execute(db: string, query: string, values: SqlValue[]): Promise<SqlExecuted>
  // All statements in one transaction: every one of them or none.
  batch(db: string, statements: SqlStatement[]): Promise<SqlExecuted[]>
}
