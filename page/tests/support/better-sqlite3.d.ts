// The part of better-sqlite3 that the test adapter uses.
declare module 'better-sqlite3' {
  class Database {
    constructor(filename: string, options?: Database.Options)
    readonly inTransaction: boolean
    prepare(sql: string): Database.Statement
    exec(sql: string): this
    close(): void
  }
  namespace Database {
    interface Options {
      timeout?: number
    }
    interface Statement {
      readonly reader: boolean
      run(...params: unknown[]): unknown
      get(...params: unknown[]): unknown
      all(...params: unknown[]): unknown[]
      raw(toggle?: boolean): this
      columns(): { name: string }[]
    }
  }
  export = Database
}
