// Portfolios with their members. Every write that takes several statements is one transaction.
import type { DbContext } from './dbContext'
import type { PortfolioItemInput, PortfolioItemRow, PortfolioListRow } from './dbRecords'
import { placeholderList } from './idList'
import { forgetPortfolioSettings } from './portfolioSettingsKey'
import type { SqlStatement } from './sqlService'

// The lists draw no curve: their rows leave the stored reconstruction out, which the one portfolio's
// row carries.
const PORTFOLIO_ROWS =
  'SELECT p.id, p.name, p.description, p.created_at, p.group_id, g.name AS group_name, p.list_stats, ' +
  'p.cloud_id, COUNT(i.report_id) AS items'
const PORTFOLIO_JOINS =
  ' FROM portfolios p LEFT JOIN portfolio_groups g ON g.id = p.group_id ' +
  'LEFT JOIN portfolio_items i ON i.portfolio_id = p.id'
const LIST_PORTFOLIOS = `${PORTFOLIO_ROWS}${PORTFOLIO_JOINS} GROUP BY p.id ORDER BY p.created_at DESC`
const GET_PORTFOLIO = `${PORTFOLIO_ROWS}, p.equity_recon${PORTFOLIO_JOINS} WHERE p.id = $1 GROUP BY p.id`

const LIST_ITEMS =
  'SELECT portfolio_id, report_id, multiplier, sort_order, filter_kind, filter_value FROM portfolio_items ' +
  'ORDER BY portfolio_id, sort_order'

// Each item takes its portfolio's id from the portfolio's row (`portfolio` names it: a number, or
// the one the batch inserted), so that no item is stored for a portfolio that is gone.
function itemInserts(portfolio: number | 'inserted', items: PortfolioItemInput[]): SqlStatement[] {
  const where = portfolio === 'inserted' ? 'id = (SELECT MAX(id) FROM portfolios)' : 'id = $6'
  return items.map((item) => ({
    query:
      'INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order, filter_kind, filter_value) ' +
      `SELECT id, $1, $2, $3, $4, $5 FROM portfolios WHERE ${where}`,
    values: [
      item.reportId,
      item.multiplier,
      item.sortOrder,
      item.filterKind ?? null,
      item.filterValue ?? null,
      ...(portfolio === 'inserted' ? [] : [portfolio]),
    ],
  }))
}

// A save of a portfolio that another page deleted meanwhile.
export function portfolioGone(id: number): Error {
  return new Error(`portfolio #${id} no longer exists; nothing was stored`)
}

type StoredItem = Omit<PortfolioItemRow, 'portfolio_id'>

function sameMembers(stored: readonly StoredItem[], items: readonly PortfolioItemInput[]): boolean {
  return (
    stored.length === items.length &&
    items.every((item, i) => {
      const s = stored[i]
      return (
        s.report_id === item.reportId &&
        s.multiplier === item.multiplier &&
        s.sort_order === item.sortOrder &&
        s.filter_kind === (item.filterKind ?? null) &&
        s.filter_value === (item.filterValue ?? null)
      )
    })
  )
}

function deletion(ids: number[]): SqlStatement[] {
  const list = placeholderList(ids.length)
  return [
    { query: `DELETE FROM portfolio_items WHERE portfolio_id IN (${list})`, values: ids },
    { query: `DELETE FROM portfolios WHERE id IN (${list})`, values: ids },
  ]
}

export function portfolioRows(db: DbContext) {
  // The engine gives the id (the table never hands one out twice), in the same transaction that
  // stores the members: saves of other pages at the same moment each take their own.
  async function createPortfolio(name: string, description: string | null, items: PortfolioItemInput[]): Promise<number> {
    const [inserted] = await db.queueWrite(() =>
      db.batch([
        {
          query: 'INSERT INTO portfolios (name, description, created_at) VALUES ($1, $2, $3)',
          values: [name, description, Date.now()],
        },
        ...itemInserts('inserted', items),
      ]),
    )
    forgetPortfolioSettings([inserted.lastInsertId])
    return inserted.lastInsertId
  }

  function listPortfolios(): Promise<PortfolioListRow[]> {
    return db.select<PortfolioListRow>(LIST_PORTFOLIOS)
  }

  async function getPortfolio(id: number): Promise<PortfolioListRow | null> {
    const rows = await db.select<PortfolioListRow>(GET_PORTFOLIO, [id])
    return rows[0] ?? null
  }

  function listPortfolioItems(): Promise<PortfolioItemRow[]> {
    return db.select<PortfolioItemRow>(LIST_ITEMS)
  }

  // New members make the stored reconstruction another composition's curve: it goes with them. A
  // portfolio deleted meanwhile stores nothing, and the save says so.
  async function updatePortfolio(
    id: number,
    name: string,
    description: string | null,
    items: PortfolioItemInput[],
  ): Promise<void> {
    await db.queueWrite(async () => {
      const stored = await db.select<StoredItem>(
        'SELECT report_id, multiplier, sort_order, filter_kind, filter_value FROM portfolio_items ' +
          'WHERE portfolio_id = $1 ORDER BY sort_order',
        [id],
      )
      const recon = sameMembers(stored, items) ? '' : ', equity_recon = NULL'
      const [updated] = await db.batch([
        {
          query: `UPDATE portfolios SET name = $1, description = $2, list_stats = NULL${recon} WHERE id = $3`,
          values: [name, description, id],
        },
        { query: 'DELETE FROM portfolio_items WHERE portfolio_id = $1', values: [id] },
        ...itemInserts(id, items),
      ])
      if (updated.rowsAffected !== 1) throw portfolioGone(id)
    })
  }

  async function deletePortfolio(id: number): Promise<void> {
    await db.batch([
      { query: 'DELETE FROM portfolio_items WHERE portfolio_id = $1', values: [id] },
      { query: 'DELETE FROM portfolios WHERE id = $1', values: [id] },
    ])
    forgetPortfolioSettings([id])
  }

  async function deletePortfolios(ids: number[]): Promise<void> {
    if (ids.length === 0) return
    await db.queueWrite(() => db.batch(deletion(ids)))
    forgetPortfolioSettings(ids)
  }

  async function setPortfolioListStats(id: number, listStats: string): Promise<void> {
    await db.queueWrite(() => db.execute('UPDATE portfolios SET list_stats = $1 WHERE id = $2', [listStats, id]))
  }

  async function setPortfolioEquityRecon(id: number, equityRecon: string): Promise<void> {
    await db.queueWrite(() =>
      db.execute('UPDATE portfolios SET equity_recon = $1 WHERE id = $2', [equityRecon, id]),
    )
  }

  async function setPortfolioCloudId(id: number, cloudId: number | null): Promise<void> {
    const syncedAt = cloudId === null ? null : Date.now()
    await db.queueWrite(() =>
      db.execute('UPDATE portfolios SET cloud_id = $1, cloud_synced_at = $2 WHERE id = $3', [cloudId, syncedAt, id]),
    )
  }

  return {
    createPortfolio,
    listPortfolios,
    getPortfolio,
    listPortfolioItems,
    updatePortfolio,
    deletePortfolio,
    deletePortfolios,
    setPortfolioListStats,
    setPortfolioEquityRecon,
    setPortfolioCloudId,
  }
}
