import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cloudStartSteps } from '../../src/cloud/cloudStart'
import { runStartSequence } from '../../src/kit/startSequence'
import { openTestCloud, until, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

describe('the cloud start steps', () => {
  it('read the cached lists first, and go on while the account is checked', async () => {
    await c.t.db.putCloudCache('backtests', [{ cloud_id: 4, name: 'cached' }], 99)
    const release = c.server.hold('GET', '/auth/me')
    const later = vi.fn(async () => undefined)
    const reports: string[] = []
    await runStartSequence([...cloudStartSteps(c.cloud, (e) => `Database error: ${e}`), { run: later, failure: (e) => e }], (m) => reports.push(m))
    expect(c.cloud.cloudBacktests.value.map((b) => b.name)).toEqual(['cached'])
    expect(later).toHaveBeenCalledTimes(1)
    await c.server.arrived('GET', '/auth/me')
    release()
    await until(() => c.cloud.cloudPortfoliosSyncedAt.value !== null)
    expect(c.server.log.map((r) => `${r.method} ${r.path}`)).toEqual(['GET /api/studio/auth/me', 'GET /api/studio/portfolios'])
    expect(reports).toEqual([])
  })

  it("end the start, naming the database's failure, when the database cannot be read", async () => {
    await c.t.db.listReports()
    c.t.sql.connection().exec('DROP TABLE cloud_cache')
    const later = vi.fn(async () => undefined)
    const reports: string[] = []
    await runStartSequence([...cloudStartSteps(c.cloud, (e) => `Database error: ${e}`), { run: later, failure: (e) => e }], (m) => reports.push(m))
    expect(later).not.toHaveBeenCalled()
    expect(reports).toHaveLength(1)
    expect(reports[0]).toMatch(/^Database error: .*cloud_cache/)
    expect(c.server.log).toEqual([])
  })
})
