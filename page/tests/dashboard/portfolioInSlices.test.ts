// @vitest-environment node
import { describe, expect, it } from 'vitest'
import type { PortfolioItemRow } from '../../src/db/dbRecords'
import type { WorkSlices } from '../../src/kit/workSlices'
import {
  buildMember,
  loadMembers,
  mergedTrades,
  mergedTradesSteps,
  portfolioListFigures,
  portfolioListFiguresInSlices,
  type MemberTrade,
  type PortfolioMember,
} from '../../src/analysis/portfolioMembers'
import { filteredMembers, portfolioFigures, portfolioShownInSlices } from '../../src/dashboard/portfolioView'
import { runStepsInSlices } from '../../src/kit/workSlices'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import type { Trade } from '../../src/stats/records'
import { trade } from '../fixtures/tradeFactory'

const HOUR = 3600000

function item(reportId: number, fields: Partial<PortfolioItemRow> = {}): PortfolioItemRow {
  return { portfolio_id: 1, report_id: reportId, multiplier: 2, sort_order: 0, filter_kind: null, filter_value: null, ...fields }
}

function memberTrades(count: number, shift: number): Trade[] {
  return Array.from({ length: count }, (_, k) =>
    trade({
      ticket: k + 1,
      symbol: k % 2 ? 'GBPUSD' : 'EURUSD',
      type: k % 3 === 0 ? 'sell' : 'buy',
      volume: (1 + (k % 3)) / 10,
      openTimeMs: k * HOUR + shift,
      closeTimeMs: (k - (k % 4) + 5) * HOUR,
      profit: ((k * 37) % 150) - 60,
      commentOpen: k % 2 ? 'beta' : 'alpha',
    }),
  )
}

// Every read of a wrapped trade is seen; `most` is the most trades read between two pauses, each
// pause given before every step.
function watch() {
  const seen = { touched: new Set<object>(), most: 0 }
  const wrap = <T extends object>(list: T[]): T[] => list.map((t) => new Proxy(t, { get: (target, key) => (seen.touched.add(t), Reflect.get(target, key)) }))
  const slices: WorkSlices = {
    due: () => true,
    pause: async () => {
      seen.most = Math.max(seen.most, seen.touched.size)
      seen.touched.clear()
    },
  }
  const most = async () => (await slices.pause(), seen.most)
  return { wrap, slices, most }
}

const search = { ...defaultAnalysisSettings(), commentSearch: 'alpha' }

// Two members of `count` trades each: one whole, one of its comment "beta".
function portfolio(count: number) {
  const items = [item(1), item(2, { filter_kind: 'comment', filter_value: 'beta', sort_order: 1 })]
  const trades = [memberTrades(count, 0), memberTrades(count, 60000)]
  const report = { name: 'Run', expert: null, deposit: 10000 }
  const members = items.map((it, i) => buildMember(it, i, report, trades[i], 1))
  return { items, trades, report, members }
}

describe('a portfolio measured in slices', () => {
  it.each([2_000, 40_000])('reads no more than a slice of two members of %i trades between two turns of the page', async (count) => {
    const { items, trades, report, members } = portfolio(count)

    const building = watch()
    const load = await loadMembers(items, new Map([[1, report], [2, report]]), async (id) => building.wrap(trades[id - 1]), building.slices)
    expect(load.members).toEqual(members)
    expect(await building.most()).toBeLessThanOrEqual(64)

    const merging = watch()
    const watchedMembers: PortfolioMember[] = members.map((m) => ({ ...m, trades: merging.wrap(m.trades) }))
    const merged = await runStepsInSlices(mergedTradesSteps(watchedMembers), merging.slices)
    expect(merged).toEqual(mergedTrades(members))
    expect(await merging.most()).toBeLessThanOrEqual(64)

    const measuring = watch()
    const watchedMerged: MemberTrade[] = measuring.wrap(merged)
    const listed = await portfolioListFiguresInSlices(members, measuring.slices, watchedMerged)
    expect(listed).toEqual(portfolioListFigures(members))
    const shown = await portfolioShownInSlices(watchedMerged, members.map((m) => ({ ...m, trades: measuring.wrap(m.trades) })), search, measuring.slices)
    // the filtered members keep the watched trades, which the comparison reads
    expect(await measuring.most()).toBeLessThanOrEqual(64)
    expect(shown).toEqual({ figures: portfolioFigures(merged, members, search), members: filteredMembers(members, search) })
  }, 120_000)
})
