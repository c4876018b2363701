// What the data layer needs of the SQL service: the host's service in the page, real SQLite in tests.
// A failing call fails with the service's error text.
import type { ExecuteResult, SqlArrays, SqlRow, SqlStatement, SqlValue } from '../host/sql'

export type { ExecuteResult, SqlArrays, SqlRow, SqlStatement, SqlValue }

export interface SqlService {
  load(db: string): Promise<string>
  select<T = SqlRow>(db: string, query: string, values: readonly SqlValue[]): Promise<T[]>
  // The rows of a select as arrays under one list of column names.
  selectArrays(db: string, query: string, values: readonly SqlValue[]): Promise<SqlArrays>
  execute(db: string, query: string, values: readonly SqlValue[]): Promise<ExecuteResult>
  // All statements in one transaction: every one of them or none.
  batch(db: string, statements: readonly SqlStatement[]): Promise<ExecuteResult[]>
}
