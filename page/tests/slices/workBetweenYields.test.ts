// Every sliced path, on a report of 160,000 deals, does a bounded amount of work between two turns
// it gives the page, whatever the clock says: the clock here never moves, so no slice ends by time,
// and the work between two yields is counted by the looks at the clock (each taken after at most
// a fixed amount of work: 256 asks, 2,000 tokens, 200 rows or one run of path steps), by the rows
// built, and by what the host answered: the deals' rows read from the database and the
// characters of the report's text, which the page decodes in the task the answer comes in.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'

const work = vi.hoisted(() => ({ looks: 0, most: 0, yields: 0, rows: 0, mostRows: 0, chars: 0, mostChars: 0, built: 0, mostBuilt: 0 }))

vi.mock('../../src/kit/yieldToUi', () => ({
  yieldToUi: vi.fn(async () => {
    work.most = Math.max(work.most, work.looks)
    work.mostRows = Math.max(work.mostRows, work.rows)
    work.mostChars = Math.max(work.mostChars, work.chars)
    work.mostBuilt = Math.max(work.mostBuilt, work.built)
    work.looks = 0
    work.rows = 0
    work.chars = 0
    work.built = 0
    work.yields += 1
  }),
}))

// the cloud deals a filtered member's upload builds, counted as rows built
vi.mock('../../src/cloud/backtestUpload', async (original) => {
  const actual = await original<typeof import('../../src/cloud/backtestUpload')>()
  return {
    ...actual,
    cloudDeal: (...args: Parameters<typeof actual.cloudDeal>) => {
      work.built += 1
      return actual.cloudDeal(...args)
    },
  }
})

import type { PortfolioItemRow, PortfolioListRow, StoredReport } from '../../src/db/dbRecords'
import { DEALS_A_PAGE } from '../../src/db/dealRows'
import { MAX_ASKS_A_SLICE } from '../../src/kit/workSlices'
import { createReportDb, type ReportDb } from '../../src/db/reportDb'
import { loadMembers, readOncePerReport, readTradesInSlices } from '../../src/analysis/portfolioMembers'
import { createBacktestSync, type BacktestSync } from '../../src/cloud/backtestSync'
import type { CloudBacktestUpload } from '../../src/cloud/cloudRecords'
import type { ImportGuard } from '../../src/cloud/importGuard'
import { createPortfolioSync } from '../../src/cloud/portfolioSync'
import { buildComponents } from '../../src/optimizer/componentBuild'
import { storeTesterReport } from '../../src/tester/testerReport'
import { openTestSql, type TestSql } from '../support/sqliteService'
import { loadReportView } from '../../src/dashboard/reportView'
import { runMonteCarloInSlices } from '../../src/analysis/monteCarlo'
import { buildPrintTrades, ROWS_A_SLICE } from '../../src/analysis/printBuild'
import { fillReportListStats } from '../../src/lists/reportFill'
import { importReports } from '../../src/lists/reportImport'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { PART_LENGTH } from '../../src/reports/reportFile'
import { pairDeals } from '../../src/stats/pairing'
import type { Deal, Trade } from '../../src/stats/records'
import { largeMt5Report } from '../fixtures/largeMt5Report'

const DEALS = 160_000
// looks at the clock between two yields, at most
const MOST_LOOKS = 150

let text = ''
let deals: Deal[] = []
let trades: Trade[] = []
// the report stored in a real database whose deals' reads are counted
let sql: TestSql
let db: ReportDb
let storedId = 0

function start(): void {
  Object.assign(work, { looks: 0, most: 0, yields: 0, rows: 0, mostRows: 0, chars: 0, mostChars: 0, built: 0, mostBuilt: 0 })
}

// the most looks between two yields, the stretch after the last one included
function mostLooks(): number {
  return Math.max(work.most, work.looks)
}

// the most rows of deals, and characters of report text, the host answered between two yields
function mostRows(): number {
  return Math.max(work.mostRows, work.rows)
}

function mostBuilt(): number {
  return Math.max(work.mostBuilt, work.built)
}

function mostChars(): number {
  return Math.max(work.mostChars, work.chars)
}

beforeAll(async () => {
  text = largeMt5Report(DEALS)
  const parsed = parseMt5Report(text)
  deals = parsed.deals
  trades = pairDeals(deals)
  sql = openTestSql()
  db = createReportDb({
    ...sql.service,
    selectArrays: async (...args) => {
      const answer = await sql.service.selectArrays(...args)
      work.rows += answer.rows.length
      return answer
    },
  })
  storedId = await db.insertReport({ ...parsed, meta: { ...parsed.meta, deposit: 100_000 } })
  vi.spyOn(performance, 'now').mockImplementation(() => {
    work.looks += 1
    return 0
  })
  // a large report takes a while to make, read and store on a busy machine
}, 300_000)

afterAll(() => {
  vi.restoreAllMocks()
  sql.close()
})

// Each deals' read answers a bounded number of rows, decoded and built before the page's next turn.
function expectBoundedReads(): void {
  expect(mostRows()).toBeLessThanOrEqual(DEALS_A_PAGE)
  expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
}

describe('work between two yields on a report of 160,000 deals', { timeout: 300_000 }, () => {
  it('has the deals', () => {
    expect(deals).toHaveLength(DEALS)
  })

  it('import: the text arrives a part at a time and each slice reads a bounded amount of it', async () => {
    start()
    let handedIn = 0
    let mostHandedIn = 0
    const yieldsAtPart: number[] = []
    async function* parts() {
      for (let at = 0; at < text.length; at += PART_LENGTH) {
        yieldsAtPart.push(work.yields)
        const part = text.slice(at, at + PART_LENGTH)
        handedIn += part.length
        mostHandedIn = Math.max(mostHandedIn, handedIn)
        yield { text: part, share: Math.min(1, (at + PART_LENGTH) / text.length) }
      }
    }
    const outcome = await importReports(['/r/large.html'], {
      readParts: () => parts(),
      insertReport: async () => 1,
    })
    expect(outcome).toEqual({ ok: 1, failures: [] })
    // a turn for the page between any two parts
    expect(yieldsAtPart.every((y, i) => i === 0 || y > yieldsAtPart[i - 1]!)).toBe(true)
    expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
    expect(work.yields).toBeGreaterThan(100)
  })

  it('list fill: a backtest is read in pages and measured in bounded slices', async () => {
    start()
    const row = { id: 1, deposit: 100_000 } as Parameters<typeof fillReportListStats>[0][number]
    const shown: number[] = []
    await fillReportListStats([{ ...row, id: storedId }], { has: () => false, set: (id) => shown.push(id) }, {
      getDealsOfReports: db.getDealsOfReports,
      setReportsListStats: async () => {},
    })
    expect(shown).toEqual([storedId])
    expectBoundedReads()
    expect(work.yields).toBeGreaterThan(10)
  })

  it('dashboard open: the deals are read in pages and paired in bounded slices', async () => {
    start()
    const view = await loadReportView(storedId, {
      getReport: async () => ({ id: storedId, name: 'large', deposit: 100_000, equity_recon: null }) as unknown as StoredReport,
      getDeals: db.getDeals,
      getAnalysisSettings: async () => null,
    })
    expect(view.trades).toEqual(trades)
    expectBoundedReads()
    expect(work.yields).toBeGreaterThan(10)
  })

  it('portfolio members: the deals of each member are read in pages and paired in bounded slices', async () => {
    start()
    const items: PortfolioItemRow[] = [0, 1].map((sort_order) => ({
      portfolio_id: 1,
      report_id: storedId,
      multiplier: 1,
      sort_order,
      filter_kind: null,
      filter_value: null,
    }))
    const load = await loadMembers(items, new Map([[storedId, { name: 'large', expert: null, deposit: 100_000 }]]), readOncePerReport(db.getDeals))
    expect(load.complete).toBe(true)
    expect(load.members.map((m) => m.trades.length)).toEqual([trades.length, trades.length])
    expectBoundedReads()
  })

  it('optimizer: a ticked backtest is read in pages and paired in bounded slices', async () => {
    start()
    const built = await buildComponents(
      { mode: 'multi', selection: [storedId], deepSplit: false, single: null, splitKind: 'comment' },
      new Map(),
      readTradesInSlices(db.getDeals),
      [],
    )
    expect(built.components[0]!.trades).toEqual(trades)
    expectBoundedReads()
    expect(work.yields).toBeGreaterThan(10)
  })

  it('cloud upload: the deals are read in pages and the upload built in bounded slices', async () => {
    start()
    let sent: CloudBacktestUpload | null = null
    const sync = createBacktestSync(
      {
        hasApiKey: async () => true,
        postBacktest: async (upload) => {
          sent = upload
          return { cloud_id: 9, duplicate: false }
        },
        getCloudBacktest: async () => {
          throw new Error('not asked')
        },
      },
      db,
      {} as ImportGuard,
    )
    await sync.uploadReportToCloud(storedId)
    expect(sent!.deals).toHaveLength(DEALS)
    expectBoundedReads()
    expect(work.yields).toBeGreaterThan(10)
  })

  it('portfolio upload: a filtered member is read in pages, paired and built in bounded slices', async () => {
    start()
    const sent: CloudBacktestUpload[] = []
    const item: PortfolioItemRow = {
      portfolio_id: 1,
      report_id: storedId,
      multiplier: 1,
      sort_order: 0,
      filter_kind: 'symbol',
      filter_value: 'EURUSD',
    }
    const portfolio = { id: 1, name: 'large', description: null } as PortfolioListRow
    const sync = createPortfolioSync(
      {
        hasApiKey: async () => true,
        postBacktest: async (upload) => {
          sent.push(upload)
          return { cloud_id: 9, duplicate: false }
        },
        postPortfolio: async () => ({ cloud_id: 10, duplicate: false }),
        getCloudPortfolio: async () => {
          throw new Error('not asked')
        },
      },
      {
        ...db,
        listPortfolios: async () => [portfolio],
        listPortfolioItems: async () => [item],
        setPortfolioCloudId: async () => {},
      },
      {} as BacktestSync,
      {} as ImportGuard,
    )
    await sync.uploadPortfolioToCloud(1)
    const own = trades.filter((t) => t.symbol === 'EURUSD')
    expect(sent.map((u) => u.results.total_trades)).toEqual([own.length])
    expect(mostBuilt()).toBeLessThanOrEqual(MAX_ASKS_A_SLICE)
    expectBoundedReads()
    expect(work.yields).toBeGreaterThan(10)
  })

  it('tester report: the text arrives a part at a time, read, checked and measured in bounded slices', async () => {
    start()
    const stored: number[] = []
    const statuses: string[] = []
    await storeTesterReport('/r/lrv_report.html', {
      readPart: async (_path, offset) => {
        const next = Math.min(text.length, offset + PART_LENGTH)
        work.chars += next - offset
        return { text: text.slice(offset, next), next, size: text.length }
      },
      insertReport: async (report) => {
        stored.push(report.deals.length)
        return 1
      },
      terminalRunning: async () => false,
      retryPause: async () => true,
      model: () => 1,
      afterSaved: async () => {},
      setStatus: (line) => statuses.push(line),
    })
    expect(stored).toEqual([DEALS])
    expect(statuses.at(-1)).toMatch(/^✅/)
    expect(mostChars()).toBeLessThanOrEqual(PART_LENGTH)
    expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
    expect(work.yields).toBeGreaterThan(100)
  })

  it('print build: no slice builds more than a fixed number of rows', async () => {
    start()
    const done: number[] = []
    const whole = await buildPrintTrades(trades, { normPlMap: new Map() }, false, {
      alive: () => true,
      progress: (d) => done.push(d),
      widths: () => {},
      blocks: () => {},
    })
    expect(whole).toBe(true)
    const rowsPhase = done.filter((d) => d <= trades.length)
    const steps = rowsPhase.map((d, i) => d - (i === 0 ? 0 : rowsPhase[i - 1]!))
    expect(Math.max(...steps)).toBeLessThanOrEqual(ROWS_A_SLICE)
    expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
  })

  it('Monte Carlo: no slice runs more than a fixed number of path steps', async () => {
    start()
    const sample = trades.map((t) => t.profit)
    const progress: number[] = []
    const result = await runMonteCarloInSlices(
      { sample, deposit: 100_000, trades: sample.length, sims: 500, method: 'bootstrap', ruinPct: 50, target: null, random: () => 0.5 },
      (pct) => progress.push(pct),
      () => false,
    )
    expect(result).not.toBeNull()
    expect(progress.length).toBeGreaterThan(10)
    expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
  })
})
