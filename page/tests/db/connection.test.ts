// @vitest-environment node
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { createReportDb } from '../../src/db/reportDb'
import { failingOn } from '../support/failingSql'
import { openTestSql, type SqlCall, type TestSql } from '../support/sqliteService'
import type { SqlValue } from '../../src/db/sqlService'

function described(call: SqlCall): string {
  return call.op === 'load' ? `load ${call.db}` : call.op === 'batch' ? 'batch' : `${call.op} ${call.query}`
}

const SETUP = [
  'load sqlite:lrv.db',
  'execute PRAGMA foreign_keys = ON',
  'select SELECT journal_mode FROM pragma_journal_mode',
  'execute PRAGMA busy_timeout = 5000',
]

describe('opening the database', () => {
  let t: TestSql
  const folders: string[] = []
  afterEach(() => {
    t.close()
    for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true })
  })

  it('opens once for concurrent first calls, sends the set-up statements, then the queries', async () => {
    t = openTestSql()
    const db = createReportDb(t.service)
    const answers = await Promise.all([db.listReports(), db.listReportGroups(), db.getCloudCache('backtests')])
    expect(answers).toEqual([[], [], null])
    const sent = t.calls.map(described)
    expect(sent.slice(0, 4)).toEqual(SETUP)
    expect(sent.slice(4).map((s) => s.split(' ')[0])).toEqual(['select', 'select', 'select'])

    await db.listPortfolios()
    expect(t.calls.filter((c) => c.op === 'load')).toHaveLength(1)
    expect(t.calls.filter((c) => (c.op === 'select' || c.op === 'execute') && /^PRAGMA|pragma_/.test(c.query))).toHaveLength(3)
    expect(t.calls.every((c) => c.db === 'sqlite:lrv.db')).toBe(true)
  })

  it('works on the schema of the eleven migrations, with foreign keys and the write-ahead log on', async () => {
    t = openTestSql()
    await createReportDb(t.service).listReports()
    const conn = t.connection()
    const tables = conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").all()
    expect(tables.map((r) => (r as { name: string }).name)).toEqual([
      'analysis_settings',
      'cloud_cache',
      'deals',
      'portfolio_groups',
      'portfolio_items',
      'portfolios',
      'report_groups',
      'reports',
      'sqlite_sequence',
    ])
    expect(conn.prepare('PRAGMA foreign_keys').get()).toEqual({ foreign_keys: 1 })
    expect(conn.prepare('PRAGMA journal_mode').get()).toEqual({ journal_mode: 'wal' })
  })

  it('fails every waiting call when the open fails, and opens again on the next call', async () => {
    const root = mkdtempSync(join(tmpdir(), 'lrv-open-'))
    folders.push(root)
    const blocker = join(root, 'config')
    writeFileSync(blocker, 'not a folder')
    t = openTestSql(join(blocker, 'com.lorvane.studio'))
    const db = createReportDb(t.service)

    const outcomes = await Promise.allSettled([db.listReports(), db.getReport(1)])
    expect(outcomes.map((o) => o.status)).toEqual(['rejected', 'rejected'])
    const [first, second] = outcomes as PromiseRejectedResult[]
    expect(typeof first.reason).toBe('string')
    expect(first.reason).toMatch(/ENOTDIR|EEXIST/)
    expect(second.reason).toBe(first.reason)
    expect(t.calls).toHaveLength(1)

    rmSync(blocker)
    await expect(db.listReports()).resolves.toEqual([])
    expect(t.calls.filter((c) => c.op === 'load')).toHaveLength(2)
  })

  it('fails the waiting calls with the error of the foreign-keys statement and tries again later', async () => {
    t = openTestSql()
    const db = createReportDb(failingOn(t.service, 'PRAGMA foreign_keys = ON', 'disk I/O error'))
    const outcomes = await Promise.allSettled([db.listReports(), db.listPortfolios()])
    expect(outcomes).toEqual([
      { status: 'rejected', reason: 'disk I/O error' },
      { status: 'rejected', reason: 'disk I/O error' },
    ])
    await expect(db.listReports()).rejects.toBe('disk I/O error')
    expect(t.calls.map(described)).toEqual(['load sqlite:lrv.db', 'load sqlite:lrv.db'])
  })

  it('ignores a failing journal-mode statement and then leaves out the busy timeout', async () => {
    t = openTestSql()
    const db = createReportDb(failingOn(t.service, 'SELECT journal_mode FROM pragma_journal_mode', 'database is locked'))
    await expect(db.listReports()).resolves.toEqual([])
    expect(t.calls.map(described).slice(0, 3)).toEqual([
      'load sqlite:lrv.db',
      'execute PRAGMA foreign_keys = ON',
      expect.stringMatching(/^select SELECT r\.id/),
    ])
  })

  it('sets the write-ahead log only on a database without it', async () => {
    t = openTestSql()
    const inner = t.service
    const rollback = {
      ...inner,
      select: <T>(db: string, q: string, values: readonly SqlValue[]) =>
        q === 'SELECT journal_mode FROM pragma_journal_mode' ? Promise.resolve([{ journal_mode: 'delete' }] as T[]) : inner.select<T>(db, q, values),
    }
    await createReportDb(rollback).listReports()
    expect(t.calls.map(described).slice(0, 4)).toEqual([
      'load sqlite:lrv.db',
      'execute PRAGMA foreign_keys = ON',
      'select PRAGMA journal_mode = WAL',
      'execute PRAGMA busy_timeout = 5000',
    ])
  })

  it('ignores a failing busy-timeout statement', async () => {
    t = openTestSql()
    const db = createReportDb(failingOn(t.service, 'PRAGMA busy_timeout = 5000', 'out of memory'))
    await expect(db.listReportGroups()).resolves.toEqual([])
    await expect(db.listReportGroups()).resolves.toEqual([])
    expect(t.calls.filter((c) => c.op === 'load')).toHaveLength(1)
  })
})
