// Runs in Chromium, bundled by equity.bench.mjs: the equity chart of a 40,000-deal backtest with an
// 11,999-point reconstruction. Times building the chart data, mounting to the first drawn frame,
// and a wheel-zoom frame with all three panels.
import { createApp, h, nextTick } from 'vue'
import '../src/kit/theme.css'
import '../src/kit/global.css'
import EquityChart from '../src/charts/EquityChart.vue'
import { equitySpecs, equityView } from '../src/charts/equityData'
import {
  balanceCurve,
  chartTradesOf,
  dailyVolume,
  drawdownSeries,
  shownStagnationAreas,
  stagnationAreas,
  tradeMaps,
} from '../src/charts/equitySeries'
import type { EquityResult } from '../src/charts/storedRecon'
import { i18nInstance } from '../src/i18n/localeSetup'
import type { Trade } from '../src/stats/records'

const HOUR = 3_600_000
const START = Date.UTC(2020, 0, 1)
const SYMBOLS = ['EURUSD', 'GBPUSD', 'USDJPY']

// As the pairing gives them for the generated reports: one trade per in/out pair, an hour long.
function trades(dealCount: number): Trade[] {
  return Array.from({ length: Math.floor((dealCount - 1) / 2) }, (_, k) => {
    const profit = ((k * 37) % 200) - 90
    return {
      ticket: k + 2,
      symbol: SYMBOLS[k % 3],
      type: k % 4 === 0 ? 'sell' : 'buy',
      openTimeMs: START + k * 2 * HOUR,
      openPrice: 1.1,
      closeTimeMs: START + k * 2 * HOUR + HOUR,
      closePrice: 1.1 + profit / 100000,
      volume: 0.1 * (1 + (k % 3)),
      commission: 0,
      swap: 0,
      profit,
      profitRaw: profit,
      commentOpen: null,
      commentClose: null,
    }
  })
}

function reconstruction(list: Trade[], points: number): EquityResult {
  const from = list[0].openTimeMs
  const span = list[list.length - 1].closeTimeMs - from
  const curve: EquityResult['points'] = Array.from({ length: points }, (_, i) => {
    const equity = 100000 + 4000 * Math.sin(i / 700) + i * 0.8
    return [Math.round(from + (span * i) / (points - 1)), equity, equity - 25]
  })
  return { points: curve, bars: points, max_eq_dd: 5123.45, max_eq_dd_pct: 4.9, min_equity: 95000, quality_pct: 99.2, bars_covered: 990, bars_expected: 1000 }
}

// The next frame's callback: what the change drew is on the canvas by then.
function frame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()))
}

function median(values: number[]): number {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
}

function buildData(list: Trade[], recon: EquityResult) {
  const maps = tradeMaps(list, 100000, true, 100000, null)
  const chartTrades = chartTradesOf(list, 'both')
  const curve = balanceCurve(chartTrades, maps, 100000)
  const bands = shownStagnationAreas(stagnationAreas(curve), 'all')
  const specs = equitySpecs(true, [], true)
  const view = equityView(
    { curve, recon, members: [], drawdown: drawdownSeries(curve, 'usd'), volume: dailyVolume(chartTrades, maps, true) },
    specs,
  )
  return { view, bands }
}

async function run(dealCount: number, points: number, rounds: number) {
  const list = trades(dealCount)
  const recon = reconstruction(list, points)
  const data: number[] = []
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now()
    buildData(list, recon)
    data.push(performance.now() - t0)
  }

  const first: number[] = []
  const zoom: number[] = []
  const zoomWork: number[] = []
  for (let i = 0; i < rounds; i++) {
    const box = document.createElement('div')
    box.style.width = '1280px'
    document.body.append(box)
    const app = createApp({
      render: () => h(EquityChart, { trades: list, deposit: 100000, initialBal: 100000, lotNormalize: true, defaultLot: null, initialRecon: recon }),
    }).use(i18nInstance)
    const t0 = performance.now()
    app.mount(box)
    await nextTick()
    await frame()
    first.push(performance.now() - t0)

    for (const [group, value] of [['drawdown', 'usd'], ['volume', 'on'], ['stagnation', 'all']]) {
      box.querySelector<HTMLElement>(`[data-group="${group}"][data-value="${value}"]`)!.click()
    }
    await nextTick()
    await frame()
    const over = box.querySelector<HTMLElement>('[data-testid="eq-panel-equity"] .u-over')!
    for (let z = 0; z < 4; z++) {
      // apart by more than the 50 ms between window updates, so each zoom is drawn at once
      await new Promise((r) => setTimeout(r, 200))
      const t1 = performance.now()
      over.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: 600, clientY: 200, bubbles: true, cancelable: true }))
      await new Promise((r) => setTimeout(r, 0))
      zoomWork.push(performance.now() - t1)
      await frame()
      zoom.push(performance.now() - t1)
    }
    app.unmount()
    box.remove()
  }
  return {
    trades: list.length,
    points,
    data: median(data),
    first: median(first),
    zoom: median(zoom),
    zoomWork: median(zoomWork),
    runs: { data, first, zoom, zoomWork },
  }
}

Object.assign(window, { equityBench: run })
