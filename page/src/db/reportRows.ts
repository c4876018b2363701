// Backtests: the reports rows with their deals.
import type { DbContext } from './dbContext'
import type { InsertReportOptions, ReportListRow, StoredReport } from './dbRecords'
import {
  CLEAR_IDLE_STAGING,
  CLEAR_STAGING,
  CREATE_STAGING,
  addDealsInSlices,
  dealParts,
  dealsByReportInSlices,
  DEALS_A_PAGE,
  MOVE_STAGED,
  newStoreKey,
  pageAfter,
  PART_BYTES,
  SELECT_DEALS_AFTER,
  SELECT_DEALS_FIRST,
  selectDealsOf,
  STAGING_IDLE_MS,
} from './dealRows'
import { workSlices } from '../kit/workSlices'
import { placeholderList } from './idList'
import { parseJsonRecord } from './jsonText'
import { NEXT_REPORT_ID } from './nextId'
import type { Deal } from '../stats/records'
import type { ParsedReport, ReportStats } from '../reports/reportRecords'
import type { SqlStatement } from './sqlService'

const INSERT_REPORT =
  'INSERT INTO reports (created_at, name, source, platform, expert, symbol, period, model, deposit, currency, ' +
  'date_from, date_to, broker_server, stats_json, raw_path, id, list_stats) ' +
  `SELECT $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, ${NEXT_REPORT_ID}, $18 ` +
  'WHERE (SELECT COUNT(*) FROM temp.staged_deals WHERE store_key = $17) = $16'

// json_valid keeps one damaged stats_json from failing the whole list.
const LIST_REPORTS =
  'SELECT r.id, r.name, r.created_at, r.source, r.platform, r.expert, r.symbol, r.period, r.date_from, r.date_to, ' +
  'r.deposit, r.currency, r.group_id, g.name AS group_name, r.list_stats, r.cloud_id, ' +
  "CASE WHEN json_valid(r.stats_json) THEN CAST(json_extract(r.stats_json, '$.total_net_profit') AS REAL) END AS profit, " +
  "CASE WHEN json_valid(r.stats_json) THEN CAST(json_extract(r.stats_json, '$.total_trades') AS INTEGER) END AS trades, " +
  '(SELECT COUNT(*) FROM deals WHERE report_id = r.id) AS deals ' +
  'FROM reports r LEFT JOIN report_groups g ON g.id = r.group_id ORDER BY r.created_at DESC'

// The figures with the run's inputs as their last key, replacing any the figures carry.
function statsText(report: ParsedReport): string {
  const figures: ReportStats = { ...report.stats }
  delete figures.inputs
  return JSON.stringify({ ...figures, inputs: report.meta.inputs })
}

// The report row, inserted only when its deals are all staged.
function reportInsert(report: ParsedReport, options: InsertReportOptions, storeKey: string): SqlStatement {
  const meta = report.meta
  return {
    query: INSERT_REPORT,
    values: [
      Date.now(),
      options.name ?? null,
      options.source ?? 'tester',
      meta.platform,
      meta.expert,
      meta.symbol,
      meta.timeframe,
      options.model ?? null,
      meta.deposit,
      meta.currency,
      meta.dateFrom,
      meta.dateTo,
      meta.broker,
      statsText(report),
      options.rawPath ?? null,
      report.deals.length,
      storeKey,
      options.listStats ?? null,
    ],
  }
}

const COUNT_STAGED = 'SELECT COUNT(*) AS n FROM temp.staged_deals WHERE store_key = $1'
const STOOD_STILL =
  `the store stood still for more than ${STAGING_IDLE_MS / 60_000} minutes and its staged deals were cleared; nothing was stored`

type ReportRow = Omit<StoredReport, 'stats'> & { stats_json: string }

export function reportRows(db: DbContext) {
  async function stagedCount(storeKey: string): Promise<number> {
    const [row] = await db.select<{ n: number }>(COUNT_STAGED, [storeKey])
    return row.n
  }

  // The report row and all its deals in one transaction: readers never see a part of them. The deals
  // are staged first, part by part, then one batch moves them in beside the report row, which takes
  // the next id in that step, so stores of other pages in between take none twice. Each store first
  // clears what stores gone idle left staged; one that itself stood still that long may have lost its
  // rows so, and fails saying why.
  function insertReport(report: ParsedReport, options: InsertReportOptions = {}): Promise<number> {
    return db.queueWrite(async () => {
      await db.execute(CREATE_STAGING)
      await db.execute(CLEAR_IDLE_STAGING, [db.now() - STAGING_IDLE_MS])
      const storeKey = newStoreKey()
      let lastPart = Number.POSITIVE_INFINITY
      let stoodStill = false
      const stamp = () => {
        const now = db.now()
        stoodStill ||= now - lastPart > STAGING_IDLE_MS
        lastPart = now
        return now
      }
      try {
        for (const part of dealParts(report.deals, storeKey, PART_BYTES, stamp)) await db.batch(part)
        stoodStill ||= db.now() - lastPart > STAGING_IDLE_MS
        if (stoodStill && (await stagedCount(storeKey)) !== report.deals.length) throw new Error(STOOD_STILL)
        const [stored] = await db.batch([
          reportInsert(report, options, storeKey),
          { query: MOVE_STAGED, values: [report.deals.length, storeKey] },
          { query: CLEAR_STAGING, values: [storeKey] },
        ])
        if (stored.rowsAffected !== 1) throw new Error('the deals of the report were not all staged; nothing was stored')
        return stored.lastInsertId
      } catch (error) {
        await db.execute(CLEAR_STAGING, [storeKey]).catch(() => undefined)
        throw error
      }
    })
  }

  function listReports(): Promise<ReportListRow[]> {
    return db.select<ReportListRow>(LIST_REPORTS)
  }

  async function getReport(id: number): Promise<StoredReport | null> {
    const rows = await db.select<ReportRow>('SELECT * FROM reports WHERE id = $1', [id])
    if (rows.length === 0) return null
    const { stats_json, ...columns } = rows[0]
    return { ...columns, stats: (parseJsonRecord(stats_json) ?? {}) as ReportStats }
  }

  // The largest read of the page, in pages of rows that come as arrays under one list of column
  // names; the deals are built in slices, and the page has its turn after each page.
  async function getDeals(id: number): Promise<Deal[]> {
    const deals: Deal[] = []
    const slices = workSlices()
    let answer = await db.selectArrays(SELECT_DEALS_FIRST, [id, DEALS_A_PAGE])
    for (;;) {
      await addDealsInSlices(answer, deals, slices)
      if (answer.rows.length < DEALS_A_PAGE) return deals
      await slices.pause()
      answer = await db.selectArrays(SELECT_DEALS_AFTER, [id, DEALS_A_PAGE, ...pageAfter(answer)])
    }
  }

  // The deals of several backtests by id: in one read when they are a page all told, else each
  // backtest's in its pages.
  async function getDealsOfReports(ids: readonly number[]): Promise<Map<number, Deal[]>> {
    if (ids.length < 2) return new Map(await Promise.all(ids.map(async (id) => [id, await getDeals(id)] as const)))
    const answer = await db.selectArrays(selectDealsOf(ids.length), [...ids])
    if (answer.rows.length <= DEALS_A_PAGE) return dealsByReportInSlices(answer, ids, workSlices())
    const byReport = new Map<number, Deal[]>()
    for (const id of ids) byReport.set(id, await getDeals(id))
    return byReport
  }

  async function renameReport(id: number, name: string | null | undefined): Promise<void> {
    const trimmed = name?.trim()
    await db.execute('UPDATE reports SET name = $1 WHERE id = $2', [trimmed ? trimmed : null, id])
  }

  // Portfolios holding a deleted backtest lose their figures and curve, which counted its trades.
  function deletion(ids: number[]): SqlStatement[] {
    const list = placeholderList(ids.length)
    return [
      {
        query:
          'UPDATE portfolios SET list_stats = NULL, equity_recon = NULL WHERE id IN ' +
          `(SELECT portfolio_id FROM portfolio_items WHERE report_id IN (${list}))`,
        values: ids,
      },
      { query: `DELETE FROM reports WHERE id IN (${list})`, values: ids },
    ]
  }

  async function deleteReport(id: number): Promise<void> {
    await db.batch(deletion([id]))
  }

  async function deleteReports(ids: number[]): Promise<void> {
    if (ids.length === 0) return
    await db.queueWrite(() => db.batch(deletion(ids)))
  }

  async function setReportListStats(id: number, listStats: string | null): Promise<void> {
    await db.queueWrite(() => db.execute('UPDATE reports SET list_stats = $1 WHERE id = $2', [listStats, id]))
  }

  // The list figures of several backtests in one transaction.
  async function setReportsListStats(figures: readonly { id: number; listStats: string | null }[]): Promise<void> {
    if (figures.length === 0) return
    const statements = figures.map((f) => ({ query: 'UPDATE reports SET list_stats = $1 WHERE id = $2', values: [f.listStats, f.id] }))
    await db.queueWrite(() => db.batch(statements))
  }

  async function setReportEquityRecon(id: number, equityRecon: string): Promise<void> {
    await db.queueWrite(() => db.execute('UPDATE reports SET equity_recon = $1 WHERE id = $2', [equityRecon, id]))
  }

  async function setReportCloudId(id: number, cloudId: number | null): Promise<void> {
    const syncedAt = cloudId === null ? null : Date.now()
    await db.queueWrite(() =>
      db.execute('UPDATE reports SET cloud_id = $1, cloud_synced_at = $2 WHERE id = $3', [cloudId, syncedAt, id]),
    )
  }

  return {
    insertReport,
    listReports,
    getReport,
    getDeals,
    getDealsOfReports,
    renameReport,
    deleteReport,
    deleteReports,
    setReportListStats,
    setReportsListStats,
    setReportEquityRecon,
    setReportCloudId,
  }
}
