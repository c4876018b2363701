// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createWriteQueue } from '../../src/db/writeQueue'
import { numberedDeal, numberedDeals, openTestReportDb, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

function pause(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

describe('createWriteQueue', () => {
  it('runs jobs one after another in the order of the calls and answers each its own value', async () => {
    const queueWrite = createWriteQueue()
    const log: string[] = []
    const job = (name: string, ms: number) => async () => {
      log.push(`${name} start`)
      await pause(ms)
      log.push(`${name} end`)
      return name
    }
    const answers = await Promise.all([queueWrite(job('a', 20)), queueWrite(job('b', 0)), queueWrite(job('c', 5))])
    expect(answers).toEqual(['a', 'b', 'c'])
    expect(log).toEqual(['a start', 'a end', 'b start', 'b end', 'c start', 'c end'])
  })

  it('fails only the failing job; the jobs behind it still run', async () => {
    const queueWrite = createWriteQueue()
    const ran: string[] = []
    const failing = queueWrite(async () => {
      ran.push('bad')
      throw 'UNIQUE constraint failed'
    })
    const throwing = queueWrite((): Promise<number> => {
      ran.push('throws at once')
      throw new Error('broken job')
    })
    const next = queueWrite(async () => {
      ran.push('good')
      return 7
    })
    await expect(failing).rejects.toBe('UNIQUE constraint failed')
    await expect(throwing).rejects.toThrow('broken job')
    await expect(next).resolves.toBe(7)
    expect(ran).toEqual(['bad', 'throws at once', 'good'])
  })
})

describe('queued writes of reportDb', () => {
  let t: TestReportDb
  beforeEach(() => {
    t = openTestReportDb()
  })
  afterEach(() => t.sql.close())

  it('run in the order of the calls, each job whole before the next starts', async () => {
    const id = await t.db.insertReport(parsedReport([numberedDeal(1)]))
    const first = t.sql.calls.length
    await Promise.all([
      t.db.setReportListStats(id, '{"pl":1}'),
      t.db.insertReport(parsedReport(numberedDeals(3))),
      t.db.setReportListStats(id, '{"pl":2}'),
      t.db.setReportEquityRecon(id, '{"points":[]}'),
    ])
    const sent = t.sql.calls.slice(first).map((c) => (c.op === 'batch' ? 'batch' : c.op === 'load' ? 'load' : c.query))
    expect(sent).toEqual([
      'UPDATE reports SET list_stats = $1 WHERE id = $2',
      expect.stringMatching(/^CREATE TEMP TABLE IF NOT EXISTS staged_deals /),
      expect.stringMatching(/^DELETE FROM temp\.staged_deals WHERE store_key IS NULL OR /),
      'batch',
      'batch',
      'UPDATE reports SET list_stats = $1 WHERE id = $2',
      'UPDATE reports SET equity_recon = $1 WHERE id = $2',
    ])
    expect(rowsOf(t, 'SELECT list_stats, equity_recon FROM reports WHERE id = ?', id)).toEqual([
      { list_stats: '{"pl":2}', equity_recon: '{"points":[]}' },
    ])
  })

  it('go on after a job that failed, and its caller sees the failure', async () => {
    const good = await t.db.insertReport(parsedReport())
    const broken = { ...numberedDeal(2), timeMs: undefined as unknown as number }
    const outcomes = await Promise.allSettled([
      t.db.insertReport(parsedReport([numberedDeal(1), broken])),
      t.db.setReportListStats(good, '{"pl":3}'),
      t.db.putCloudCache('backtests', [{ id: 1 }], 99),
    ])
    expect(outcomes).toEqual([
      { status: 'rejected', reason: 'NOT NULL constraint failed: deals.time_ms' },
      { status: 'fulfilled', value: undefined },
      { status: 'fulfilled', value: undefined },
    ])
    expect(rowsOf(t, 'SELECT id, list_stats FROM reports')).toEqual([{ id: good, list_stats: '{"pl":3}' }])
    expect(await t.db.getCloudCache('backtests')).toEqual({ items: [{ id: 1 }], syncedAt: 99 })
  })
})
