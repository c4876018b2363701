// Groups of backtests and of portfolios. Backtest group operations run at once, portfolio group
// operations through the write queue.
import type { DbContext } from './dbContext'
import type { GroupRow } from './dbRecords'
import { placeholderList } from './idList'

export function groupRows(db: DbContext) {
  function listReportGroups(): Promise<GroupRow[]> {
    return db.select<GroupRow>('SELECT id, name FROM report_groups ORDER BY name')
  }

  async function createReportGroup(name: string): Promise<number> {
    const done = await db.execute('INSERT INTO report_groups (name) VALUES ($1)', [name])
    return done.lastInsertId ?? 0
  }

  async function renameReportGroup(id: number, name: string): Promise<void> {
    await db.execute('UPDATE report_groups SET name = $1 WHERE id = $2', [name, id])
  }

  async function deleteReportGroup(id: number): Promise<void> {
    await db.batch([
      { query: 'UPDATE reports SET group_id = NULL WHERE group_id = $1', values: [id] },
      { query: 'DELETE FROM report_groups WHERE id = $1', values: [id] },
    ])
  }

  async function moveReportsToGroup(ids: number[], groupId: number | null): Promise<void> {
    if (ids.length === 0) return
    await db.queueWrite(() =>
      db.execute(`UPDATE reports SET group_id = $1 WHERE id IN (${placeholderList(ids.length, 2)})`, [groupId, ...ids]),
    )
  }

  function listPortfolioGroups(): Promise<GroupRow[]> {
    return db.select<GroupRow>('SELECT id, name FROM portfolio_groups ORDER BY name')
  }

  function createPortfolioGroup(name: string): Promise<number> {
    return db.queueWrite(async () => {
      const done = await db.execute('INSERT INTO portfolio_groups (name) VALUES ($1)', [name])
      return done.lastInsertId ?? 0
    })
  }

  async function renamePortfolioGroup(id: number, name: string): Promise<void> {
    await db.queueWrite(() => db.execute('UPDATE portfolio_groups SET name = $1 WHERE id = $2', [name, id]))
  }

  async function deletePortfolioGroup(id: number): Promise<void> {
    await db.queueWrite(() =>
      db.batch([
        { query: 'UPDATE portfolios SET group_id = NULL WHERE group_id = $1', values: [id] },
        { query: 'DELETE FROM portfolio_groups WHERE id = $1', values: [id] },
      ]),
    )
  }

  async function movePortfoliosToGroup(ids: number[], groupId: number | null): Promise<void> {
    if (ids.length === 0) return
    await db.queueWrite(() =>
      db.execute(`UPDATE portfolios SET group_id = $1 WHERE id IN (${placeholderList(ids.length, 2)})`, [
        groupId,
        ...ids,
      ]),
    )
  }

  return {
    listReportGroups,
    createReportGroup,
    renameReportGroup,
    deleteReportGroup,
    moveReportsToGroup,
    listPortfolioGroups,
    createPortfolioGroup,
    renamePortfolioGroup,
    deletePortfolioGroup,
    movePortfoliosToGroup,
  }
}
