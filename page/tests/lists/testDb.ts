// The page's `reportDb` over a fresh real SQLite file per test. A test file mocks the module with
//   vi.mock('../../src/db/reportDb', async (original) =>
//     (await import('./testDb')).withTestDb(await original()))
// and calls `useFreshDb()` before each test.
import type { ReportDb } from '../../src/db/reportDb'
import type { TestReportDb } from '../support/storedReports'

let current: TestReportDb | null = null

export function withTestDb<T extends object>(actual: T): T & { reportDb: ReportDb } {
  const reportDb = new Proxy({} as ReportDb, {
    get(_, key: keyof ReportDb) {
      if (!current) throw new Error('no test database: call useFreshDb() first')
      return current.db[key]
    },
  })
  return { ...actual, reportDb }
}

export async function useFreshDb(): Promise<TestReportDb> {
  current?.sql.close()
  const { openTestReportDb } = await import('../support/storedReports')
  current = openTestReportDb()
  return current
}

export function closeDb(): void {
  current?.sql.close()
  current = null
}
