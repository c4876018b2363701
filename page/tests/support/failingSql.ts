// A real SQL service that fails the statements with one given text, for failures the engine cannot
// be made to produce on its own (the set-up pragmas).
import type { SqlService, SqlValue } from '../../src/db/sqlService'

export function failingOn(service: SqlService, query: string, error: string): SqlService {
  return {
    load: (db) => service.load(db),
    select: <T>(db: string, q: string, values: readonly SqlValue[]) =>
      q === query ? Promise.reject(error) : service.select<T>(db, q, values),
    selectArrays: (db, q, values) => (q === query ? Promise.reject(error) : service.selectArrays(db, q, values)),
    execute: (db, q, values) => (q === query ? Promise.reject(error) : service.execute(db, q, values)),
    batch: (db, statements) => service.batch(db, statements),
  }
}
