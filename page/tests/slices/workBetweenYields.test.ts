// Every sliced path, on a report of 160,000 deals, does a bounded amount of work between two turns
// it gives the page, whatever the clock says: the clock here never moves, so no slice ends by time,
// and the work between two yields is counted by the looks at the clock (each taken after at most
// a fixed amount of work: 256 asks, 2,000 tokens, 200 rows or one run of path steps), by the rows
// built and by the characters handed in.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'

const work = vi.hoisted(() => ({ looks: 0, most: 0, yields: 0 }))

vi.mock('../../src/kit/yieldToUi', () => ({
  yieldToUi: vi.fn(async () => {
    work.most = Math.max(work.most, work.looks)
    work.looks = 0
    work.yields += 1
  }),
}))

import type { StoredReport } from '../../src/db/dbRecords'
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

function start(): void {
  work.looks = 0
  work.most = 0
  work.yields = 0
}

// the most looks between two yields, the stretch after the last one included
function mostLooks(): number {
  return Math.max(work.most, work.looks)
}

beforeAll(() => {
  text = largeMt5Report(DEALS)
  deals = parseMt5Report(text).deals
  trades = pairDeals(deals)
  vi.spyOn(performance, 'now').mockImplementation(() => {
    work.looks += 1
    return 0
  })
  // a large report takes a while to make and read on a busy machine
}, 300_000)

afterAll(() => vi.restoreAllMocks())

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

  it('list fill: a backtest is measured in bounded slices', async () => {
    start()
    const row = { id: 1, deposit: 100_000 } as Parameters<typeof fillReportListStats>[0][number]
    const shown: number[] = []
    await fillReportListStats([row], { has: () => false, set: (id) => shown.push(id) }, {
      getDeals: async () => deals,
      setReportListStats: async () => {},
    })
    expect(shown).toEqual([1])
    expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
    expect(work.yields).toBeGreaterThan(10)
  })

  it('dashboard open: the deals are paired in bounded slices', async () => {
    start()
    const view = await loadReportView(1, {
      getReport: async () => ({ id: 1, name: 'large', deposit: 100_000, equity_recon: null }) as unknown as StoredReport,
      getDeals: async () => deals,
      getAnalysisSettings: async () => null,
    })
    expect(view.trades).toHaveLength(trades.length)
    expect(mostLooks()).toBeLessThanOrEqual(MOST_LOOKS)
    expect(work.yields).toBeGreaterThan(10)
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
