// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { DEALS_A_PAGE, dealsFromArrays, PART_BYTES, SELECT_DEALS_AFTER, STAGING_IDLE_MS } from '../../src/db/dealRows'
import { createReportDb } from '../../src/db/reportDb'
import type { SqlService, SqlValue } from '../../src/db/sqlService'
import type { SqlCall } from '../support/sqliteService'
import {
  numberedDeal,
  numberedDeals,
  openTestReportDb,
  parsedReport,
  rowsOf,
  T0,
  type TestReportDb,
} from '../support/storedReports'

type BatchCall = Extract<SqlCall, { op: 'batch' }>

// A page whose store halts once its first part is staged: `staged` tells when it is, and `resume`
// lets it go on. Until then every call of the page waits, as a crashed tab's never come.
function haltingAfterFirstPart(sql: SqlService) {
  let landed = () => {}
  let resume = () => {}
  const staged = new Promise<void>((resolve) => (landed = resolve))
  const gate = new Promise<void>((resolve) => (resume = resolve))
  let parts = 0
  const halted = async () => {
    if (parts > 0) await gate
  }
  const halting: SqlService = {
    ...sql,
    select: async <T>(db: string, query: string, values: readonly SqlValue[]) => (await halted(), sql.select<T>(db, query, values)),
    execute: async (db, query, values) => (await halted(), sql.execute(db, query, values)),
    batch: async (db, statements) => {
      await halted()
      const answer = await sql.batch(db, statements)
      if (statements[0].query.startsWith('INSERT INTO temp.staged_deals') && ++parts === 1) {
        landed()
        await gate
      }
      return answer
    },
  }
  return { service: halting, staged, resume }
}

async function failureOf(store: Promise<unknown>): Promise<unknown> {
  return store.then(
    () => null,
    (e: unknown) => (e instanceof Error ? e.message : e),
  )
}

function dealIds(deals: { dealId: number }[]): number[] {
  return deals.map((d) => d.dealId)
}

function lastBatch(t: TestReportDb): BatchCall {
  const batches = t.sql.calls.filter((c): c is BatchCall => c.op === 'batch')
  return batches[batches.length - 1]
}

function placeholdersOf(query: string): number[] {
  return [...query.matchAll(/\$(\d+)/g)].map((m) => Number(m[1]))
}

let t: TestReportDb
beforeEach(() => {
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

describe('insertReport', () => {
  it.each([
    [0, 0],
    [1, 1],
    [125, 1],
    [7000, 3],
  ])('stores %i deals staged in %i parts of about half a megabyte, then one batch that moves them in', async (count, partCount) => {
    const deals = numberedDeals(count)
    const id = await t.db.insertReport(parsedReport(deals))
    const batches = t.sql.calls.filter((c): c is BatchCall => c.op === 'batch')
    expect(batches).toHaveLength(partCount + 1)
    const move = lastBatch(t)
    let next = 0
    for (const part of batches.slice(0, partCount)) {
      expect(JSON.stringify(part.statements).length).toBeLessThan(PART_BYTES + 20_000)
      for (const s of part.statements) {
        const rows = (s.values.length - 2) / 14
        expect(s.query).toMatch(/^INSERT INTO temp\.staged_deals \(seq, deal_id, order_id, time_ms, symbol, /)
        expect(new Set(placeholdersOf(s.query))).toEqual(new Set(Array.from({ length: rows * 14 + 2 }, (_, k) => k + 1)))
        expect(s.values[rows * 14]).toBe(move.statements[1].values[1])
        expect(s.values[rows * 14 + 1]).toEqual(expect.any(Number))
        expect(s.values[0]).toBe(deals[next].seq)
        expect(s.values[1]).toBe(deals[next].dealId)
        next += rows
      }
    }
    expect(next).toBe(count)
    expect(move.statements.map((s) => s.query.split(' (')[0])).toEqual([
      'INSERT INTO reports',
      'INSERT INTO deals',
      'DELETE FROM temp.staged_deals WHERE store_key = $1',
    ])
    expect(move.statements[1].values).toEqual([count, expect.stringMatching(/^[0-9a-f]{32}$/)])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM deals WHERE report_id = ?', id)).toEqual([{ n: count }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual([{ n: 0 }])
    expect(await t.db.getDeals(id)).toEqual(deals.map(({ seq: _seq, ...rest }) => rest))
  })

  it('leaves out the deals a store that never finished left staged', async () => {
    await t.db.insertReport(parsedReport())
    // What a page closed halfway through a store leaves behind.
    const conn = t.sql.connection()
    conn.prepare("INSERT INTO temp.staged_deals (seq, deal_id, time_ms, comment) VALUES (1, 99, 5, 'left')").run()
    conn.prepare("INSERT INTO temp.staged_deals (seq, deal_id, time_ms, comment) VALUES (2, 98, 6, 'left')").run()
    const id = await t.db.insertReport(parsedReport(numberedDeals(3)))
    expect((await t.db.getDeals(id)).map((d) => d.dealId)).toEqual([1001, 1002, 1003])
    expect(rowsOf(t, "SELECT COUNT(*) AS n FROM deals WHERE comment = 'left'")).toEqual([{ n: 0 }])
  })

  it.each([
    ['a row more', 'INSERT INTO temp.staged_deals (seq, deal_id, time_ms, store_key) VALUES (9, 9, 9, $1)', 'NOT NULL constraint failed: deals.report_id'],
    ['every row gone', 'DELETE FROM temp.staged_deals WHERE store_key = $1', 'the deals of the report were not all staged; nothing was stored'],
  ])('stores nothing when the staged deals change under the store (%s)', async (_what, change, error) => {
    const kept = await t.db.insertReport(parsedReport(numberedDeals(2)))
    const sql = t.sql.service
    let parts = 0
    // A statement on this store's key lands between its last part and its move.
    const meddling = {
      ...sql,
      batch: async (db: string, statements: Parameters<typeof sql.batch>[1]) => {
        const answer = await sql.batch(db, statements)
        const key = statements[0].values?.at(-2) ?? null
        if (statements[0].query.startsWith('INSERT INTO temp.staged_deals') && ++parts === 1) await sql.execute(db, change, [key])
        return answer
      },
    }
    const db = createReportDb(meddling)
    const failure = await db.insertReport(parsedReport(numberedDeals(70))).then(
      () => null,
      (e: unknown) => (e instanceof Error ? e.message : e),
    )
    expect(failure).toBe(error)
    expect(rowsOf(t, 'SELECT id FROM reports')).toEqual([{ id: kept }])
    expect(rowsOf(t, 'SELECT report_id, COUNT(*) AS n FROM deals GROUP BY report_id')).toEqual([{ report_id: kept, n: 2 }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual([{ n: 0 }])
  })

  it('keeps the deals of two pages that store at once apart', async () => {
    const pages = [createReportDb(t.sql.service), createReportDb(t.sql.service)]
    const reports = [numberedDeals(7000), numberedDeals(5000).map((d) => ({ ...d, dealId: d.dealId + 100_000 }))]
    const ids = await Promise.all(pages.map((db, i) => db.insertReport(parsedReport(reports[i]))))
    for (const [i, id] of ids.entries())
      expect((await t.db.getDeals(id)).map((d) => d.dealId)).toEqual(reports[i].map((d) => d.dealId))
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual([{ n: 0 }])
  })

  it('clears at the next store what a gone page staged, and keeps the staging of a page still storing', async () => {
    let time = 1_000_000
    const now = () => time
    const gone = haltingAfterFirstPart(t.sql.service)
    void createReportDb(gone.service, now).insertReport(parsedReport(numberedDeals(7000).map((d) => ({ ...d, comment: 'gone' }))))
    await gone.staged
    time += STAGING_IDLE_MS
    const live = haltingAfterFirstPart(t.sql.service)
    const liveDeals = numberedDeals(7000).map((d) => ({ ...d, dealId: d.dealId + 100_000 }))
    const liveStore = createReportDb(live.service, now).insertReport(parsedReport(liveDeals))
    await live.staged
    const liveStaged = rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals WHERE comment IS NOT \'gone\'')
    expect(liveStaged[0].n).toBeGreaterThan(0)

    // The gone page's last part is now more than the bound old, the live page's is not.
    time += 1
    const next = await createReportDb(t.sql.service, now).insertReport(parsedReport(numberedDeals(2)))
    expect(rowsOf(t, "SELECT COUNT(*) AS n FROM temp.staged_deals WHERE comment = 'gone'")).toEqual([{ n: 0 }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual(liveStaged)

    live.resume()
    const liveId = await liveStore
    expect(dealIds(await t.db.getDeals(liveId))).toEqual(dealIds(liveDeals))
    expect(dealIds(await t.db.getDeals(next))).toEqual([1001, 1002])
    expect(rowsOf(t, 'SELECT id FROM reports ORDER BY id')).toEqual([{ id: next }, { id: liveId }])
    expect(rowsOf(t, "SELECT COUNT(*) AS n FROM deals WHERE comment = 'gone'")).toEqual([{ n: 0 }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual([{ n: 0 }])
  })

  it.each([
    ['another page stored meanwhile and cleared its staging', true, 'the store stood still for more than 10 minutes and its staged deals were cleared; nothing was stored'],
    ['no store came meanwhile', false, null],
  ])('a store that stood still past the bound, when %s, stores all its deals or none and says why', async (_what, another, error) => {
    let time = 1_000_000
    const now = () => time
    const still = haltingAfterFirstPart(t.sql.service)
    const store = createReportDb(still.service, now).insertReport(parsedReport(numberedDeals(7000)))
    await still.staged
    time += STAGING_IDLE_MS + 1
    const others = another ? [await createReportDb(t.sql.service, now).insertReport(parsedReport(numberedDeals(1)))] : []
    still.resume()
    expect(await failureOf(store)).toBe(error)
    const stored = rowsOf(t, 'SELECT r.id, COUNT(d.id) AS n FROM reports r LEFT JOIN deals d ON d.report_id = r.id GROUP BY r.id ORDER BY r.id')
    expect(stored.map((r) => r.n)).toEqual(another ? [1] : [7000])
    if (another) expect(stored.map((r) => r.id)).toEqual(others)
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual([{ n: 0 }])
  })

  it('stores nothing and clears the staged deals when the final move fails', async () => {
    const kept = await t.db.insertReport(parsedReport(numberedDeals(1)))
    t.sql.connection().exec("CREATE TRIGGER full_disk BEFORE INSERT ON deals BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
    await expect(t.db.insertReport(parsedReport(numberedDeals(7000)))).rejects.toBe('database or disk is full')
    expect(rowsOf(t, 'SELECT id FROM reports')).toEqual([{ id: kept }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM deals')).toEqual([{ n: 1 }])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM temp.staged_deals')).toEqual([{ n: 0 }])
    t.sql.connection().exec('DROP TRIGGER full_disk')
    expect(await t.db.insertReport(parsedReport(numberedDeals(2)))).toBe(kept + 1)
  })

  it('answers a list read between the parts of a large store, without the report', async () => {
    const sql = t.sql.service
    const batchesSent = () => t.sql.calls.filter((c) => c.op === 'batch').length
    let read: Promise<{ rows: number; batches: number }> | null = null
    const db = createReportDb({
      ...sql,
      batch: (name: string, statements: Parameters<typeof sql.batch>[1]) => {
        const answer = sql.batch(name, statements)
        read ??= db.listReports().then((rows) => ({ rows: rows.length, batches: batchesSent() }))
        return answer
      },
    })
    await db.insertReport(parsedReport(numberedDeals(7000)))
    // The read was answered after the first part, while two parts and the move were still to come.
    expect(await read).toEqual({ rows: 0, batches: 2 })
    expect(batchesSent()).toBe(4)
  })

  it('stores the meta, the options and the figures with the inputs as their last key', async () => {
    const before = Date.now()
    const report = parsedReport([], { inputs: { Old: '1' }, total_trades: 3 })
    const id = await t.db.insertReport(report, { name: 'Run A', source: 'import-mt5', model: 0, rawPath: '/r/a.html' })
    const stored = await t.db.getReport(id)
    expect(stored).toMatchObject({
      id,
      source: 'import-mt5',
      platform: 'mt5',
      expert: 'Crossing',
      symbol: 'EURUSD',
      period: 'H1',
      model: 0,
      deposit: 10000,
      currency: 'USD',
      date_from: '2024-01-01',
      date_to: '2024-03-31',
      broker_server: 'Demo-Server',
      raw_path: '/r/a.html',
      name: 'Run A',
      group_id: null,
      list_stats: null,
      equity_recon: null,
      cloud_id: null,
      cloud_synced_at: null,
    })
    expect(stored!.created_at).toBeGreaterThanOrEqual(before)
    expect(stored!.created_at).toBeLessThanOrEqual(Date.now())
    expect(stored).not.toHaveProperty('stats_json')
    expect(stored!.stats).toEqual({ total_net_profit: 1234.5, total_trades: 3, profit_factor: 1.8, inputs: report.meta.inputs })
    const text = rowsOf(t, 'SELECT stats_json FROM reports')[0].stats_json as string
    expect(Object.keys(JSON.parse(text)).pop()).toBe('inputs')
  })

  it('stores the list figures handed with the report beside it', async () => {
    const id = await t.db.insertReport(parsedReport(numberedDeals(3)), { listStats: '{"pl":12.5,"trades":1}' })
    expect((await t.db.getReport(id))!.list_stats).toBe('{"pl":12.5,"trades":1}')
    expect((await t.db.listReports())[0]).toMatchObject({ id, list_stats: '{"pl":12.5,"trades":1}', deals: 3 })
  })

  it('stores absent options as NULL and the source "tester"', async () => {
    const id = await t.db.insertReport(parsedReport())
    expect(rowsOf(t, 'SELECT name, source, model, raw_path FROM reports WHERE id = ?', id)).toEqual([
      { name: null, source: 'tester', model: null, raw_path: null },
    ])
  })

  it('leaves no report and no deals when a later deal slice fails, and answers the slice error', async () => {
    const kept = await t.db.insertReport(parsedReport([numberedDeal(1)]))
    const deals = numberedDeals(70)
    deals[64] = { ...deals[64], timeMs: null as unknown as number }
    await expect(t.db.insertReport(parsedReport(deals))).rejects.toBe('NOT NULL constraint failed: deals.time_ms')
    expect(rowsOf(t, 'SELECT id FROM reports')).toEqual([{ id: kept }])
    expect(rowsOf(t, 'SELECT report_id, COUNT(*) AS n FROM deals GROUP BY report_id')).toEqual([{ report_id: kept, n: 1 }])
  })

  it('fails a deal without a seq and stores nothing', async () => {
    const deal = { ...numberedDeal(1) }
    delete deal.seq
    await expect(t.db.insertReport(parsedReport([deal]))).rejects.toBe('NOT NULL constraint failed: deals.seq')
    expect(await t.db.listReports()).toEqual([])
  })

  it('never shows a list reader a report whose deals are not all stored', async () => {
    const counts: number[] = []
    const insert = t.db.insertReport(parsedReport(numberedDeals(250)))
    let done = false
    void insert.then(() => (done = true))
    while (!done) {
      const rows = await t.db.listReports()
      counts.push(...rows.map((r) => r.deals))
      const ids = rows.map((r) => r.id)
      for (const id of ids) counts.push((await t.db.getDeals(id)).length)
    }
    const rows = await t.db.listReports()
    expect(rows.map((r) => r.deals)).toEqual([250])
    expect(counts.every((n) => n === 250)).toBe(true)
  })

  it('gives consecutive ids to reports stored one after another', async () => {
    const ids = await Promise.all([1, 2, 3].map((n) => t.db.insertReport(parsedReport(numberedDeals(n)))))
    expect(ids).toEqual([1, 2, 3])
    expect(rowsOf(t, 'SELECT report_id, COUNT(*) AS n FROM deals GROUP BY report_id ORDER BY report_id')).toEqual([
      { report_id: 1, n: 1 },
      { report_id: 2, n: 2 },
      { report_id: 3, n: 3 },
    ])
  })

  it('never gives a new backtest the id of a deleted one that a portfolio still names', async () => {
    const old = await t.db.insertReport(parsedReport())
    const newest = await t.db.insertReport(parsedReport(numberedDeals(2)))
    const pf = await t.db.createPortfolio('holds newest', null, [
      { reportId: old, multiplier: 1, sortOrder: 0 },
      { reportId: newest, multiplier: 1, sortOrder: 1 },
    ])
    await t.db.deleteReport(newest)
    const next = await t.db.insertReport(parsedReport(numberedDeals(3)))
    expect(next).toBeGreaterThan(newest)
    const items = (await t.db.listPortfolioItems()).filter((i) => i.portfolio_id === pf).map((i) => i.report_id)
    expect(items).toEqual([old, newest])
    expect(await t.db.getReport(newest)).toBeNull()
    expect(await t.db.getDeals(newest)).toEqual([])
    // once no table names it, the freed id is free again
    await t.db.deletePortfolio(pf)
    await t.db.deleteReport(next)
    expect(await t.db.insertReport(parsedReport())).toBe(old + 1)
  })
})

describe('reading backtests', () => {
  it('lists newest first with the group, two figures from the stats and the deal count', async () => {
    const a = await t.db.insertReport(parsedReport(numberedDeals(2)))
    const b = await t.db.insertReport(parsedReport([], { total_net_profit: undefined, total_trades: undefined }))
    t.sql.connection().prepare('UPDATE reports SET created_at = id * 1000').run()
    const group = await t.db.createReportGroup('Scalpers')
    await t.db.moveReportsToGroup([a], group)
    await t.db.setReportListStats(a, '{"pl":5}')
    const rows = await t.db.listReports()
    expect(rows.map((r) => r.id)).toEqual([b, a])
    expect(rows[1]).toEqual({
      id: a,
      name: null,
      created_at: 1000,
      source: 'tester',
      platform: 'mt5',
      expert: 'Crossing',
      symbol: 'EURUSD',
      period: 'H1',
      date_from: '2024-01-01',
      date_to: '2024-03-31',
      deposit: 10000,
      currency: 'USD',
      group_id: group,
      group_name: 'Scalpers',
      list_stats: '{"pl":5}',
      cloud_id: null,
      profit: 1234.5,
      trades: 42,
      deals: 2,
    })
    expect(rows[0]).toMatchObject({ group_id: null, group_name: null, profit: null, trades: null, deals: 0 })
  })

  it('casts the figures: profit as a real, trades as an integer', async () => {
    await t.db.insertReport(parsedReport([], { total_net_profit: 100, total_trades: 7.9 }))
    const [row] = await t.db.listReports()
    expect(rowsOf(t, "SELECT typeof(CAST(json_extract(stats_json, '$.total_net_profit') AS REAL)) AS t FROM reports")).toEqual([
      { t: 'real' },
    ])
    expect([row.profit, row.trades]).toEqual([100, 7])
  })

  it('keeps listing every report when one row holds stats that are not JSON', async () => {
    const good = await t.db.insertReport(parsedReport(numberedDeals(3)))
    const bad = await t.db.insertReport(parsedReport(numberedDeals(1)))
    t.sql.connection().prepare("UPDATE reports SET stats_json = '{\"total_net_profit\": 5,' WHERE id = ?").run(bad)
    const rows = await t.db.listReports()
    expect(rows.map((r) => [r.id, r.profit, r.trades, r.deals]).sort()).toEqual([
      [good, 1234.5, 42, 3],
      [bad, null, null, 1],
    ])
    const stored = await t.db.getReport(bad)
    expect(stored!.stats).toEqual({})
    expect(stored!.id).toBe(bad)
  })

  it('answers an empty stats record for stored JSON that is not a record', async () => {
    const id = await t.db.insertReport(parsedReport())
    t.sql.connection().prepare("UPDATE reports SET stats_json = '[1,2]'").run()
    expect((await t.db.getReport(id))!.stats).toEqual({})
    expect((await t.db.listReports())[0]).toMatchObject({ profit: null, trades: null })
  })

  it('answers null for a report that does not exist and no deals for it', async () => {
    expect(await t.db.getReport(404)).toBeNull()
    expect(await t.db.getDeals(404)).toEqual([])
  })

  it('reads deals back by time, then by the order of storage', async () => {
    const deals = [
      { ...numberedDeal(1), seq: 1, timeMs: 300 },
      { ...numberedDeal(2), seq: 2, timeMs: 100 },
      { ...numberedDeal(3), seq: 4, timeMs: 200 },
      { ...numberedDeal(4), seq: 3, timeMs: 200 },
    ]
    const id = await t.db.insertReport(parsedReport(deals))
    const back = await t.db.getDeals(id)
    expect(back.map((d) => d.dealId)).toEqual([1002, 1004, 1003, 1001])
    expect(back[0]).not.toHaveProperty('seq')
    const { seq: _seq, ...fourth } = numberedDeal(4)
    expect(back[1]).toEqual({ ...fourth, timeMs: 200 })
  })

  it('reads deals as rows of values under one list of column names', async () => {
    const id = await t.db.insertReport(parsedReport(numberedDeals(3)))
    const from = t.sql.calls.length
    await t.db.getDeals(id)
    expect(t.sql.calls.slice(from).map((c) => c.op)).toEqual(['selectArrays'])
  })

  // Each report's first deals tied on time and out of storage order; one report has no deals.
  it.each([
    ['that fit one page in one read', [4, 0, 3], 1],
    ['of more than a page all told, once that read comes full, each in its pages', [7000, 0, 5000], 4],
  ])('reads the deals of several backtests %s, each as its own read answers them', async (_label, sizes, reads) => {
    const ids: number[] = []
    for (const size of sizes) {
      const deals = numberedDeals(size).map((d, i) => (i < 4 ? { ...d, seq: [1, 2, 4, 3][i], timeMs: [300, 100, 200, 200][i] } : d))
      ids.push(await t.db.insertReport(parsedReport(deals)))
    }
    const alone = await Promise.all(ids.map((id) => t.db.getDeals(id)))
    const from = t.sql.calls.length
    const together = await t.db.getDealsOfReports(ids)
    expect([...together.keys()]).toEqual(ids)
    expect(ids.map((id) => together.get(id))).toEqual(alone)
    expect(t.sql.calls.slice(from).filter((c) => c.op === 'selectArrays')).toHaveLength(reads)
  })

  it('reads a large backtest in pages of rows, in the same order, whatever ties meet at a page end', async () => {
    // a run of deals on one time, some of them on one sequence number too, across each page end
    const count = 2 * DEALS_A_PAGE + 7
    const deals = numberedDeals(count).map((d, i) => {
      const nearEnd = Math.abs((i % DEALS_A_PAGE) - DEALS_A_PAGE / 2) < 30 || i % DEALS_A_PAGE < 30
      return nearEnd ? { ...d, timeMs: T0 + Math.floor(i / DEALS_A_PAGE) * 3_600_000, seq: i % 3 === 0 ? 5 : d.seq } : d
    })
    const expected = deals
      .map((d, stored) => ({ d, stored }))
      .sort((a, b) => a.d.timeMs - b.d.timeMs || a.d.seq! - b.d.seq! || a.stored - b.stored)
      .map(({ d }) => d.dealId)
    const id = await t.db.insertReport(parsedReport(deals))
    const from = t.sql.calls.length
    const back = await t.db.getDeals(id)
    expect(back.map((d) => d.dealId)).toEqual(expected)
    const reads = t.sql.calls.slice(from).filter((c): c is Extract<SqlCall, { op: 'selectArrays' }> => c.op === 'selectArrays')
    expect(reads).toHaveLength(3)
    expect(reads.every((c) => c.values[1] === DEALS_A_PAGE)).toBe(true)
  })

  it('finds the page after a deal through the index of a report\'s deals', async () => {
    await t.db.getDeals(404)
    const plan = t.sql.connection().prepare(`EXPLAIN QUERY PLAN ${SELECT_DEALS_AFTER}`).all({ 1: 1, 2: 10, 3: 0, 4: 0, 5: 0 })
    expect(plan.map((r) => (r as { detail: string }).detail).join(' ')).toMatch(/USING INDEX idx_deals_report \(report_id=\? AND time_ms>\?\)/)
  })

  it('builds deals by column name, whatever the order of the columns', () => {
    const columns = ['comment', 'balance', 'profit', 'swap', 'commission', 'price', 'volume', 'direction', 'deal_type', 'symbol', 'time_ms', 'order_id', 'deal_id']
    const row = ['c', 9, 8, 7, 6, 5, 4, 'in', 'buy', 'EURUSD', 3, 2, 1]
    expect(dealsFromArrays({ columns, rows: [row] })).toEqual([
      { dealId: 1, orderId: 2, timeMs: 3, symbol: 'EURUSD', type: 'buy', direction: 'in', volume: 4, price: 5, commission: 6, swap: 7, profit: 8, balance: 9, comment: 'c' },
    ])
    expect(() => dealsFromArrays({ columns: columns.slice(1), rows: [] })).toThrow('the deals answer lacks the columns comment')
  })
})

describe('changing backtests', () => {
  it.each([
    ['  Trend  ', 'Trend'],
    ['\tA b\n', 'A b'],
    ['   ', null],
    ['', null],
    [null, null],
    [undefined, null],
  ])('renameReport(%j) stores %j', async (name, stored) => {
    const id = await t.db.insertReport(parsedReport(), { name: 'old' })
    await t.db.renameReport(id, name)
    expect(rowsOf(t, 'SELECT name FROM reports WHERE id = ?', id)).toEqual([{ name: stored }])
  })

  it('deletes a report with its deals and analysis settings, and several at once', async () => {
    const ids = [] as number[]
    for (let n = 0; n < 4; n++) ids.push(await t.db.insertReport(parsedReport(numberedDeals(2))))
    await t.db.saveAnalysisSettings(ids[0], { lotNormalize: true } as never)
    await t.db.deleteReport(ids[0])
    await t.db.deleteReports([ids[1], ids[3], 999])
    expect(rowsOf(t, 'SELECT id FROM reports')).toEqual([{ id: ids[2] }])
    expect(rowsOf(t, 'SELECT DISTINCT report_id FROM deals')).toEqual([{ report_id: ids[2] }])
    expect(rowsOf(t, 'SELECT * FROM analysis_settings')).toEqual([])
    const del = t.sql.calls.filter((c) => c.op === 'batch').pop()
    expect(del && del.op === 'batch' && del.statements[1]).toEqual({
      query: 'DELETE FROM reports WHERE id IN ($1,$2,$3)',
      values: [ids[1], ids[3], 999],
    })
    await expect(t.db.deleteReport(999)).resolves.toBeUndefined()
  })

  it('clears the figures and the curve of the portfolios that held a deleted backtest, only theirs', async () => {
    const [a, b, c] = [
      await t.db.insertReport(parsedReport()),
      await t.db.insertReport(parsedReport()),
      await t.db.insertReport(parsedReport()),
    ]
    const holdsA = await t.db.createPortfolio('holds a', null, [{ reportId: b, multiplier: 1, sortOrder: 0 }, { reportId: a, multiplier: 1, sortOrder: 1 }])
    const holdsC = await t.db.createPortfolio('holds c', null, [{ reportId: c, multiplier: 1, sortOrder: 0 }])
    const other = await t.db.createPortfolio('holds b', null, [{ reportId: b, multiplier: 1, sortOrder: 0 }])
    for (const id of [holdsA, holdsC, other]) {
      await t.db.setPortfolioListStats(id, '{"pl":1}')
      await t.db.setPortfolioEquityRecon(id, '{"bars":2}')
    }
    await t.db.deleteReport(a)
    await t.db.deleteReports([c])
    expect(rowsOf(t, 'SELECT id, list_stats, equity_recon FROM portfolios ORDER BY id')).toEqual([
      { id: holdsA, list_stats: null, equity_recon: null },
      { id: holdsC, list_stats: null, equity_recon: null },
      { id: other, list_stats: '{"pl":1}', equity_recon: '{"bars":2}' },
    ])
    expect(rowsOf(t, 'SELECT portfolio_id, report_id FROM portfolio_items ORDER BY id')).toHaveLength(4)
  })

  it('sets the cloud id with the time of the link, and clears both with null', async () => {
    const id = await t.db.insertReport(parsedReport())
    const before = Date.now()
    await t.db.setReportCloudId(id, 77)
    const [linked] = rowsOf(t, 'SELECT cloud_id, cloud_synced_at FROM reports')
    expect(linked.cloud_id).toBe(77)
    expect(linked.cloud_synced_at).toBeGreaterThanOrEqual(before)
    expect(linked.cloud_synced_at).toBeLessThanOrEqual(Date.now())
    await t.db.setReportCloudId(id, null)
    expect(rowsOf(t, 'SELECT cloud_id, cloud_synced_at FROM reports')).toEqual([{ cloud_id: null, cloud_synced_at: null }])
  })

  it('writes and clears the cached list figures and the equity reconstruction', async () => {
    const id = await t.db.insertReport(parsedReport())
    await t.db.setReportListStats(id, '{"pl":1}')
    await t.db.setReportEquityRecon(id, '{"bars":3}')
    expect(await t.db.getReport(id)).toMatchObject({ list_stats: '{"pl":1}', equity_recon: '{"bars":3}' })
    await t.db.setReportListStats(id, null)
    expect(await t.db.getReport(id)).toMatchObject({ list_stats: null })
  })

  it('writes the list figures of several backtests in one transaction', async () => {
    const ids = [await t.db.insertReport(parsedReport()), await t.db.insertReport(parsedReport())]
    const from = t.sql.calls.length
    await t.db.setReportsListStats([
      { id: ids[0], listStats: '{"pl":1}' },
      { id: ids[1], listStats: '{"pl":2}' },
    ])
    expect(t.sql.calls.slice(from).map((c) => c.op)).toEqual(['batch'])
    expect(rowsOf(t, 'SELECT list_stats FROM reports ORDER BY id')).toEqual([{ list_stats: '{"pl":1}' }, { list_stats: '{"pl":2}' }])
  })

  it('answers empty id lists at once without opening the database', async () => {
    await t.db.deleteReports([])
    await t.db.moveReportsToGroup([], 1)
    await t.db.movePortfoliosToGroup([], null)
    await t.db.deletePortfolios([])
    await t.db.setReportsListStats([])
    expect(t.sql.calls).toEqual([])
  })
})

describe('analysis settings', () => {
  const settings = {
    customBalance: 5000,
    symbols: ['EURUSD'],
    dateFrom: null,
    dateTo: null,
    days: [1, 2],
    timeRanges: [{ from: 60, to: 120 }],
    lotNormalize: false,
    defaultLot: null,
    comments: null,
    commentSearch: 'grid',
  }

  it('saves one row per backtest, the second save replacing the first', async () => {
    const id = await t.db.insertReport(parsedReport())
    expect(await t.db.getAnalysisSettings(id)).toBeNull()
    await t.db.saveAnalysisSettings(id, { ...settings, commentSearch: 'first' })
    await t.db.saveAnalysisSettings(id, settings)
    expect(rowsOf(t, 'SELECT report_id, json FROM analysis_settings')).toEqual([
      { report_id: id, json: JSON.stringify(settings) },
    ])
    expect(await t.db.getAnalysisSettings(id)).toEqual(settings)
    await t.db.deleteAnalysisSettings(id)
    expect(await t.db.getAnalysisSettings(id)).toBeNull()
  })

  it.each(['{"customBalance": 1', 'not json', 'null', '[]'])('answers null for the stored text %j', async (text) => {
    const id = await t.db.insertReport(parsedReport())
    t.sql.connection().prepare('INSERT INTO analysis_settings (report_id, json) VALUES (?, ?)').run(id, text)
    expect(await t.db.getAnalysisSettings(id)).toBeNull()
  })

  it('fails with the engine error for a backtest that does not exist', async () => {
    await expect(t.db.saveAnalysisSettings(404, settings)).rejects.toBe('FOREIGN KEY constraint failed')
  })
})
