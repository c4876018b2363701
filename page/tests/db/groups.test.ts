// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { SqlCall } from '../support/sqliteService'
import { openTestReportDb, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

type StatementCall = Extract<SqlCall, { op: 'execute' }>

function lastQuery(): { query: string; values: unknown[] } {
  const { query, values } = t.sql.calls.filter((c): c is StatementCall => c.op === 'execute').pop()!
  return { query, values }
}

async function threeReports(): Promise<number[]> {
  const ids: number[] = []
  for (let n = 0; n < 3; n++) ids.push(await t.db.insertReport(parsedReport()))
  return ids
}

async function threePortfolios(): Promise<number[]> {
  const ids: number[] = []
  for (const name of ['P1', 'P2', 'P3']) ids.push(await t.db.createPortfolio(name, null, []))
  return ids
}

describe('backtest groups', () => {
  it('lists groups by name in byte order, upper case before lower case', async () => {
    for (const name of ['beta', 'Alpha', 'alpha', 'Zeta']) await t.db.createReportGroup(name)
    expect((await t.db.listReportGroups()).map((g) => g.name)).toEqual(['Alpha', 'Zeta', 'alpha', 'beta'])
  })

  it('answers the new id, and renames with the name untrimmed', async () => {
    const first = await t.db.createReportGroup('One')
    const second = await t.db.createReportGroup('Two')
    expect([first, second]).toEqual([1, 2])
    await t.db.renameReportGroup(second, '  Spaced  ')
    expect(await t.db.listReportGroups()).toEqual([
      { id: second, name: '  Spaced  ' },
      { id: first, name: 'One' },
    ])
  })

  it('moves reports into a group with the ids numbered from $2, and out of every group with null', async () => {
    const [a, b, c] = await threeReports()
    const group = await t.db.createReportGroup('G')
    await t.db.moveReportsToGroup([c, a], group)
    expect(lastQuery()).toEqual({ query: 'UPDATE reports SET group_id = $1 WHERE id IN ($2,$3)', values: [group, c, a] })
    expect(rowsOf(t, 'SELECT id, group_id FROM reports ORDER BY id')).toEqual([
      { id: a, group_id: group },
      { id: b, group_id: null },
      { id: c, group_id: group },
    ])
    await t.db.moveReportsToGroup([a, b, c], null)
    expect(rowsOf(t, 'SELECT DISTINCT group_id FROM reports')).toEqual([{ group_id: null }])
  })

  it('deletes a group after taking its reports out of it', async () => {
    const [a, b] = await threeReports()
    const kept = await t.db.createReportGroup('Kept')
    const gone = await t.db.createReportGroup('Gone')
    await t.db.moveReportsToGroup([a], gone)
    await t.db.moveReportsToGroup([b], kept)
    await t.db.deleteReportGroup(gone)
    expect(await t.db.listReportGroups()).toEqual([{ id: kept, name: 'Kept' }])
    const rows = await t.db.listReports()
    expect(rows.find((r) => r.id === a)).toMatchObject({ group_id: null, group_name: null })
    expect(rows.find((r) => r.id === b)).toMatchObject({ group_id: kept, group_name: 'Kept' })
  })

  it('leaves the members in their group when deleting the group fails', async () => {
    const [a] = await threeReports()
    const group = await t.db.createReportGroup('Locked')
    await t.db.moveReportsToGroup([a], group)
    t.sql
      .connection()
      .exec("CREATE TRIGGER keep_groups BEFORE DELETE ON report_groups BEGIN SELECT RAISE(ABORT, 'group is locked'); END")
    await expect(t.db.deleteReportGroup(group)).rejects.toBe('group is locked')
    expect(rowsOf(t, 'SELECT group_id FROM reports WHERE id = ?', a)).toEqual([{ group_id: group }])
    expect(await t.db.listReportGroups()).toEqual([{ id: group, name: 'Locked' }])
  })

  it('gives a report whose group row is gone the group name null', async () => {
    const [a] = await threeReports()
    t.sql.connection().prepare('UPDATE reports SET group_id = 42 WHERE id = ?').run(a)
    expect((await t.db.listReports()).find((r) => r.id === a)).toMatchObject({ group_id: 42, group_name: null })
  })
})

describe('portfolio groups', () => {
  it('creates, lists, renames and moves portfolios like the backtest groups', async () => {
    const [p1, p2, p3] = await threePortfolios()
    const b = await t.db.createPortfolioGroup('b')
    const a = await t.db.createPortfolioGroup('A')
    await t.db.renamePortfolioGroup(b, ' b ')
    expect(await t.db.listPortfolioGroups()).toEqual([
      { id: b, name: ' b ' },
      { id: a, name: 'A' },
    ])
    await t.db.movePortfoliosToGroup([p3, p1], a)
    expect(lastQuery()).toEqual({ query: 'UPDATE portfolios SET group_id = $1 WHERE id IN ($2,$3)', values: [a, p3, p1] })
    const rows = await t.db.listPortfolios()
    expect(rows.map((r) => [r.id, r.group_id, r.group_name]).sort()).toEqual([
      [p1, a, 'A'],
      [p2, null, null],
      [p3, a, 'A'],
    ])
    await t.db.movePortfoliosToGroup([p1], null)
    expect(rowsOf(t, 'SELECT group_id FROM portfolios WHERE id = ?', p1)).toEqual([{ group_id: null }])
  })

  it('deletes a group after taking its portfolios out of it, or changes nothing when that fails', async () => {
    const [p1, p2] = await threePortfolios()
    const g = await t.db.createPortfolioGroup('G')
    await t.db.movePortfoliosToGroup([p1, p2], g)
    t.sql
      .connection()
      .exec("CREATE TRIGGER keep_groups BEFORE DELETE ON portfolio_groups BEGIN SELECT RAISE(ABORT, 'group is locked'); END")
    await expect(t.db.deletePortfolioGroup(g)).rejects.toBe('group is locked')
    expect(rowsOf(t, 'SELECT id, group_id FROM portfolios WHERE group_id IS NOT NULL ORDER BY id')).toEqual([
      { id: p1, group_id: g },
      { id: p2, group_id: g },
    ])
    t.sql.connection().exec('DROP TRIGGER keep_groups')
    await t.db.deletePortfolioGroup(g)
    expect(await t.db.listPortfolioGroups()).toEqual([])
    expect(rowsOf(t, 'SELECT DISTINCT group_id FROM portfolios')).toEqual([{ group_id: null }])
  })

  it('runs portfolio group writes through the write queue, after the writes queued before them', async () => {
    const [p1] = await threePortfolios()
    const order: string[] = []
    await Promise.all([
      t.db.createPortfolio('Queued first', null, []).then(() => order.push('portfolio')),
      t.db.createPortfolioGroup('G').then(() => order.push('group')),
      t.db.setPortfolioListStats(p1, '{}').then(() => order.push('stats')),
    ])
    expect(order).toEqual(['portfolio', 'group', 'stats'])
  })
})
