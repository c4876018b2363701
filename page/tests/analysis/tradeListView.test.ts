// The trades table's rows and widths: built in slices to the same result as in one piece, once per
// trade list and setting, and given up when the view goes.
import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import TradesList from '../../src/analysis/TradesList.vue'
import { tradeColumns } from '../../src/analysis/tradeColumns'
import { BUILT_AT_ONCE, keptTradeList, tradeListInSlices, tradeListView, type TradeListInput } from '../../src/analysis/tradeListView'
import { tradeColumnWidth, tradeColumnWidthsInSlices } from '../../src/analysis/tradeListWidths'
import { compareValues } from '../../src/stats/listSort'
import { sortTradesBy, sortTradesSteps, tradeRows, type Direction, type SortField } from '../../src/analysis/tradeRows'
import { runStepsInSlices, type WorkSlices } from '../../src/kit/workSlices'
import type { Trade } from '../../src/stats/records'
import { trade } from '../fixtures/tradeFactory'

const HOUR = 3_600_000

function trades(n: number): Trade[] {
  return Array.from({ length: n }, (_, i) =>
    trade({
      ticket: 1000 + ((i * 7919) % n),
      symbol: i % 3 ? 'EURUSD' : 'USDJPY',
      type: i % 4 ? 'buy' : 'sell',
      openPrice: i % 3 ? 1.08 + i / 1e5 : 150 + i / 1e3,
      closePrice: i % 3 ? 1.081 + i / 1e5 : 150.5,
      openTimeMs: i * HOUR,
      // some close in another order than they open
      closeTimeMs: (i + 1 + (i % 5) * 3) * HOUR,
      profit: ((i % 11) - 5) * 1.25,
      commentOpen: i % 6 ? `set ${i % 13}` : undefined,
    }),
  )
}

function input(list: Trade[], direction: Direction = 'both', plMap = new Map<number, number>()): TradeListInput {
  return { trades: list, plMap, volMap: new Map(), deposit: 5000, direction }
}

// Slices that pause at every ask, counting the pauses.
function everyAsk() {
  const s = { pauses: 0 }
  const slices: WorkSlices = { due: () => true, pause: async () => void s.pauses++ }
  return { slices, s }
}

afterEach(() => localStorage.clear())

describe('the trades table built in slices', () => {
  it.each([
    [0, 'both'],
    [1, 'short'],
    [37, 'both'],
    [37, 'long'],
    [400, 'short'],
  ] as const)('gives %i trades (%s) the rows and widths of the build in one piece', async (n, direction) => {
    const list = trades(n)
    const plMap = new Map(list.filter((_, i) => i % 5 === 0).map((t) => [t.ticket, t.profit * 2]))
    const { slices, s } = everyAsk()
    const view = await tradeListInSlices(input(list, direction, plMap), slices)
    const rows = tradeRows(list, plMap, 5000, direction)
    expect(view.rows).toEqual(rows)
    expect(Object.fromEntries(view.widths)).toEqual(Object.fromEntries(tradeColumns.map((c) => [c.key, tradeColumnWidth(c.key, rows)])))
    if (n > 0) expect(s.pauses).toBeGreaterThan(n)
  })

  it('builds a trade list once per setting and keeps it while the list lives', async () => {
    const list = trades(BUILT_AT_ONCE + 1)
    expect(keptTradeList(input(list))).toBeUndefined()
    const first = await tradeListView(input(list))
    expect(keptTradeList(input(list))).toBe(first)
    expect(tradeListView(input(list))).toBe(first)
    // another direction, rescaling or deposit is another view, the first one kept beside it
    const short = await tradeListView(input(list, 'short'))
    expect(short).not.toBe(first)
    expect(keptTradeList({ ...input(list), deposit: 1 })).toBeUndefined()
    expect(tradeListView(input(list))).toBe(first)
  })

  it('gives up a long build once it is stopped and keeps nothing', async () => {
    const list = trades(BUILT_AT_ONCE * 3)
    let stop = false
    const built = tradeListView(input(list), () => stop)
    stop = true
    await expect(built).rejects.toThrow()
    expect(keptTradeList(input(list))).toBeUndefined()
  })

  it('opens again on the rows it built, drawing them at once', async () => {
    const list = trades(BUILT_AT_ONCE * 2)
    const props = { trades: list, plMap: new Map(), deposit: 5000 }
    const total = (w: ReturnType<typeof mount>) => w.find('[data-testid="tl-total"]').text()
    const first = mount(TradesList, { props, global: { plugins: [i18nInstance] } })
    expect(total(first)).toBe('0 trades')
    await vi.waitUntil(() => total(first) === `${list.length} trades`)
    first.unmount()
    const again = mount(TradesList, { props, global: { plugins: [i18nInstance] } })
    expect(total(again)).toBe(`${list.length} trades`)
    expect(again.findAll('[data-testid="tl-row"]').length).toBeGreaterThan(0)
    again.unmount()
  })
})

// Every read of the given records is seen; `most` is the most records read between two pauses.
function watcher() {
  const seen = { touched: new Set<object>(), most: 0 }
  const watched = <T extends object>(items: T[]): T[] =>
    items.map((item) => new Proxy(item, { get: (target, key) => (seen.touched.add(item), Reflect.get(target, key)) }))
  const slices: WorkSlices = {
    due: () => true,
    pause: async () => {
      seen.most = Math.max(seen.most, seen.touched.size)
      seen.touched.clear()
    },
  }
  return { seen, watched, slices }
}

describe('the trades table of a long list', () => {
  it.each([
    [2_000, 'both'],
    [40_000, 'both'],
    [40_000, 'short'],
  ] as const)('reads no more than a slice of %i trades (%s) between two turns of the page', async (n, direction) => {
    const { seen, watched, slices } = watcher()
    const view = await tradeListInSlices(input(watched(trades(n)), direction), slices)
    await slices.pause()
    expect(view.rows.length).toBe(direction === 'both' ? n : n / 4)
    expect(seen.most).toBeLessThanOrEqual(64)
  }, 120_000)

  it.each([[2_000], [40_000]])('measures the columns of %i rows reading no more than a slice between two turns', async (n) => {
    const rows = tradeRows(trades(n), new Map(), 5000, 'both')
    const { seen, watched, slices } = watcher()
    const widths = await tradeColumnWidthsInSlices(watched(rows), slices)
    await slices.pause()
    expect(seen.most).toBeLessThanOrEqual(64)
    expect(Object.fromEntries(widths)).toEqual(Object.fromEntries(tradeColumns.map((c) => [c.key, tradeColumnWidth(c.key, rows)])))
  }, 120_000)

  it.each([
    [2_000, 'pl', -1],
    [40_000, 'pl', 1],
    [40_000, 'symbol', -1],
  ] as const)('sorts %i rows by %s (%i) in slices as at once, reading no more than a slice between two turns', async (n, field: SortField, dir) => {
    const rows = tradeRows(trades(n), new Map(), 5000, 'both')
    const { seen, watched, slices } = watcher()
    const sorted = await runStepsInSlices(sortTradesSteps(watched(rows), field, dir), slices)
    await slices.pause()
    expect(seen.most).toBeLessThanOrEqual(64)
    // the stable sort of the whole list
    const whole = [...rows].sort((a, b) => dir * compareValues(a[field], b[field]))
    expect(sorted.map((r) => r.idx)).toEqual(whole.map((r) => r.idx))
    expect(sortTradesBy(rows, field, dir)).toEqual(whole)
  }, 120_000)
})
