// What every row module works with: statements on the opened database, and the write queue.
import { createDbConnection } from './dbConnection'
import type { ExecuteResult, SqlArrays, SqlService, SqlStatement, SqlValue } from './sqlService'
import { createWriteQueue, type QueueWrite } from './writeQueue'

export interface DbContext {
  select<T>(query: string, values?: SqlValue[]): Promise<T[]>
  selectArrays(query: string, values?: SqlValue[]): Promise<SqlArrays>
  execute(query: string, values?: SqlValue[]): Promise<ExecuteResult>
  // One transaction through the service: a failing statement leaves the database as it was.
  batch(statements: SqlStatement[]): Promise<ExecuteResult[]>
  queueWrite: QueueWrite
  // The clock of the page's stores, in milliseconds since the epoch.
  now(): number
}

export function createDbContext(sql: SqlService, now: () => number = Date.now): DbContext {
  const openDatabase = createDbConnection(sql)
  return {
    async select<T>(query: string, values: SqlValue[] = []) {
      return sql.select<T>(await openDatabase(), query, values)
    },
    async selectArrays(query: string, values: SqlValue[] = []) {
      return sql.selectArrays(await openDatabase(), query, values)
    },
    async execute(query: string, values: SqlValue[] = []) {
      return sql.execute(await openDatabase(), query, values)
    },
    async batch(statements: SqlStatement[]) {
      return sql.batch(await openDatabase(), statements)
    },
    queueWrite: createWriteQueue(),
    now,
  }
}
