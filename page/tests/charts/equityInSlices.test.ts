import { describe, expect, it, vi } from 'vitest'
import { effectScope, reactive } from 'vue'
import { equitySpecs, equityView } from '../../src/charts/equityData'
import {
  balanceCurve,
  chartTradesOf,
  dailyVolume,
  drawdownSeries,
  memberCurve,
  tradeMaps,
  type DirectionFilter,
} from '../../src/charts/equitySeries'
import { equityDrawingSteps, memberCurvesSteps, tradeCurvesSteps, type CurveArgs } from '../../src/charts/equityWork'
import type { EquityResult } from '../../src/charts/storedRecon'
import { useEquityView, type EquityInputs } from '../../src/charts/useEquityView'
import { runStepsInSlices } from '../../src/kit/workSlices'
import type { PortfolioMember } from '../../src/charts/portfolioMember'
import type { Trade } from '../../src/stats/records'
import { trade } from '../fixtures/tradeFactory'

const HOUR = 3600000

function plainTrades(count: number): Trade[] {
  return Array.from({ length: count }, (_, k) =>
    trade({
      ticket: k + 1,
      symbol: k % 2 ? 'GBPUSD' : 'EURUSD',
      type: k % 3 === 0 ? 'sell' : 'buy',
      volume: (1 + (k % 3)) / 10,
      openTimeMs: k * HOUR,
      closeTimeMs: (k - (k % 4) + 5) * HOUR,
      profit: ((k * 37) % 150) - 60,
    }),
  )
}

// Every read of the given records is seen; `most` is the most records read between two pauses.
function watcher() {
  const seen = { touched: new Set<object>(), most: 0 }
  const watched = <T extends object>(items: T[]): T[] =>
    items.map((item) => new Proxy(item, { get: (target, key) => (seen.touched.add(item), Reflect.get(target, key)) }))
  const slices = {
    due: () => true,
    pause: async () => {
      seen.most = Math.max(seen.most, seen.touched.size)
      seen.touched.clear()
    },
  }
  return { seen, watched, slices }
}

function reconOf(count: number): EquityResult {
  return {
    points: Array.from({ length: count }, (_, k) => [k * 600000, 10000 + (k % 50), 9990 + (k % 50)]),
    bars: count,
    max_eq_dd: null,
    max_eq_dd_pct: null,
    min_equity: null,
    quality_pct: null,
    bars_covered: null,
    bars_expected: null,
  } as EquityResult
}

const curveArgs = (trades: Trade[], direction: DirectionFilter): CurveArgs => ({
  trades,
  deposit: 10000,
  initialBal: 10000,
  lotNormalize: true,
  defaultLot: null,
  direction,
})

describe('the equity chart in slices', () => {
  // A pause before every step: no step reads more than a few records, whatever the list's length.
  it.each([[2_000], [40_000]])('reads no more than a slice of %i trades or points between two turns of the page', async (count) => {
    const { seen, watched, slices } = watcher()
    const trades = watched(plainTrades(count))
    const curves = await runStepsInSlices(tradeCurvesSteps(curveArgs(trades, 'long')), slices)
    await slices.pause()
    expect(curves.traded.length).toBe(Math.floor((2 * count) / 3) + 1)
    expect(seen.most).toBeLessThanOrEqual(64)

    const members: PortfolioMember[] = [{ name: 'a', color: '#111', deposit: 5000, trades }]
    const memberCurves = await runStepsInSlices(memberCurvesSteps(members), slices)
    await slices.pause()
    expect(memberCurves[0].curve.length).toBe(count + 1)
    expect(seen.most).toBeLessThanOrEqual(64)

    const shownCurves = { ...curves, traded: watched(curves.traded), chartTrades: watched(curves.chartTrades) }
    const recon = { ...reconOf(count), points: watched(reconOf(count).points) }
    const drawing = await runStepsInSlices(
      equityDrawingSteps({
        curves: shownCurves,
        members: memberCurves.map((m) => ({ ...m, curve: watched(m.curve) })),
        hidden: new Set(),
        balanceShown: true,
        equityShown: true,
        recon,
        drawdownMode: 'pct',
        volumeOn: true,
        span: null,
      }),
      slices,
    )
    await slices.pause()
    expect(drawing.specs.map((s) => s.kind)).toEqual(['balance', 'member', 'equity'])
    expect(seen.most).toBeLessThanOrEqual(64)
  }, 120_000)

  it('draws a long list, in slices, as the whole work draws it, and keeps the drawing until the new one is done', async () => {
    const trades = plainTrades(40_000)
    const members: PortfolioMember[] = [
      { name: 'a', color: '#111', deposit: 5000, trades: trades.filter((_, k) => k % 2 === 0) },
      { name: 'b', color: '#222', deposit: 5000, trades: trades.filter((_, k) => k % 2 === 1) },
    ]
    const props = reactive<EquityInputs>({ trades, deposit: 10000, initialBal: 10000, lotNormalize: true, defaultLot: null, members })
    const scope = effectScope()
    const v = scope.run(() => useEquityView(props, () => null))!
    // nothing is drawn until the curves are done
    expect(v.ready.value).toBe(false)
    expect(v.view.value.equity).toEqual([[], []])

    const whole = (direction: DirectionFilter, drawdown: 'off' | 'usd', volume: boolean) => {
      const maps = tradeMaps(trades, 10000, true, 10000, null)
      const chartTrades = chartTradesOf(trades, direction)
      const curve = balanceCurve(chartTrades, maps, 10000)
      const shown = members.map((m) => ({ name: m.name, color: m.color, curve: memberCurve(m) }))
      const specs = equitySpecs(true, shown, false)
      const input = { curve, recon: null, members: shown, drawdown: drawdownSeries(curve, drawdown), volume: dailyVolume(chartTrades, maps, volume) }
      return equityView(input, specs)
    }
    await vi.waitFor(() => expect(v.ready.value).toBe(true), { timeout: 60_000, interval: 5 })
    await vi.waitFor(() => expect(v.view.value.equity[0].length).toBeGreaterThan(0), { timeout: 60_000, interval: 5 })
    expect(v.view.value).toEqual(whole('both', 'off', false))

    const before = v.view.value
    v.direction.value = 'short'
    v.drawdownMode.value = 'usd'
    v.volume.value = 'on'
    expect(v.view.value).toBe(before)
    const expected = whole('short', 'usd', true)
    await vi.waitFor(() => expect(v.view.value).toEqual(expected), { timeout: 60_000, interval: 50 })
    scope.stop()
  }, 120_000)
})
