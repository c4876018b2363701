import './uplotEnv'
import './wideBoxes'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import EquityChart from '../../src/charts/EquityChart.vue'
import UPlotChart from '../../src/charts/UPlotChart.vue'
import type { EquityResult } from '../../src/charts/storedRecon'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { Trade } from '../../src/stats/records'
import { DAY, trade, utc } from '../fixtures/tradeFactory'

const host = vi.hoisted(() => ({ calls: [] as string[] }))
vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string) => {
    host.calls.push(name)
    if (name === 'm1_cache_find') return false
    if (name === 'discover_mt5') return { instances: [], common_files: null }
    return null
  }),
}))

const T0 = utc('2024-01-01')
const hostile = '<img src=x onerror="window.hacked=1">'
const trades: Trade[] = Array.from({ length: 6 }, (_, i) =>
  trade({ ticket: i + 1, symbol: i % 2 ? hostile : 'EURUSD', type: i % 2 ? 'sell' : 'buy', profit: i % 3 ? 20 : -15, openTimeMs: T0 + i * DAY, closeTimeMs: T0 + i * DAY + 7_200_000 }),
)
const members = [
  { name: hostile, color: '#ff0000', deposit: 1000, trades: trades.slice(0, 3) },
  { name: 'Plain', color: '#00ff00', deposit: 1000, trades: trades.slice(3) },
]
const stored: EquityResult = {
  points: [[T0, 1000, 990], [T0 + 3 * DAY, 1010, 1000]],
  bars: 2,
  max_eq_dd: null,
  max_eq_dd_pct: 2.5,
  min_equity: 990,
  quality_pct: null,
  bars_covered: 1200,
  bars_expected: 1500,
}

let wrapper: VueWrapper | null = null

function open(props: Partial<InstanceType<typeof EquityChart>['$props']> = {}) {
  wrapper = mount(EquityChart, {
    props: { trades, deposit: 1000, initialBal: 1000, lotNormalize: false, defaultLot: null, initialRecon: null, ...props },
    global: { plugins: [i18nInstance] },
    attachTo: document.body,
  })
  return wrapper
}

const byId = (id: string) => wrapper!.find(`[data-testid="${id}"]`)
const chip = (group: string, value: string) => wrapper!.find(`[data-group="${group}"][data-value="${value}"]`)

beforeEach(() => {
  localStorage.clear()
  host.calls = []
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

describe('EquityChart', () => {
  it('adds and removes the drawdown and volume panels with their titles', async () => {
    open()
    await flushPromises()
    expect(wrapper!.findAll('[data-testid^="eq-panel-"]').map((p) => p.attributes('data-testid'))).toEqual(['eq-panel-equity'])
    await chip('drawdown', 'pct').trigger('click')
    await chip('volume', 'on').trigger('click')
    expect(wrapper!.findAll('[data-testid^="eq-panel-"]').map((p) => p.attributes('data-testid'))).toEqual([
      'eq-panel-equity',
      'eq-panel-drawdown',
      'eq-panel-volume',
    ])
    expect(byId('eq-title-drawdown').text()).toBe('Drawdown %')
    expect(byId('eq-title-volume').text()).toBe('Volume')
    expect(chip('drawdown', 'pct').classes()).toContain('on')
    await chip('drawdown', 'off').trigger('click')
    expect(byId('eq-panel-drawdown').exists()).toBe(false)
  })

  it('shows the start controls with the source label, and the pending equity in the tooltip as text', async () => {
    open({ members })
    await flushPromises()
    expect(byId('eq-source').text()).toBe('MetaTrader')
    expect(byId('eq-reconstruct').attributes('disabled')).toBeUndefined()
    const chart = wrapper!.findAllComponents(UPlotChart)[0].vm.chart!
    chart.setCursor({ left: chart.bbox.width / devicePixelRatio - 1, top: 5 })
    const tip = byId('eq-tooltip').element as HTMLElement
    expect(tip.style.display).toBe('block')
    expect(tip.textContent).toContain('Equity: after M1 reconstruction')
    expect(tip.textContent).toContain(hostile)
    expect(tip.querySelector('img')).toBeNull()
    expect((window as unknown as { hacked?: number }).hacked).toBeUndefined()
  })

  it('dims a hidden member in the legend and draws names as text', async () => {
    open({ members })
    await flushPromises()
    const chips = wrapper!.findAll('[data-testid="eq-member"]')
    expect(chips.map((c) => c.text())).toEqual([hostile, 'Plain'])
    expect(byId('eq-legend').find('img').exists()).toBe(false)
    await chips[1].trigger('click')
    expect(wrapper!.findAll('[data-testid="eq-member"]')[1].classes()).toContain('off')
  })

  it('starts from a stored reconstruction with its figures, a dash for what the core left null', async () => {
    open({ initialRecon: stored })
    await flushPromises()
    expect(wrapper!.emitted('recon')).toEqual([[{ dd: null, pct: 2.5, quality: null }]])
    expect(wrapper!.emitted('reconFull')).toBeUndefined()
    expect([byId('eq-dd').text(), byId('eq-dd-pct').text(), byId('eq-quality').text()]).toEqual(['—', '2.50%', '—'])
    expect(byId('eq-mq').attributes('title')).toBe('Modeling quality: 1,200 of 1,500 expected M1 bars covered position minutes')
    expect(host.calls).toEqual([])
  })

  it('keeps one curve visible: the balance hides only while the equity shows', async () => {
    open({ initialRecon: stored })
    await flushPromises()
    await byId('eq-toggle-balance').trigger('click')
    expect(byId('eq-toggle-balance').classes()).not.toContain('on')
    await byId('eq-toggle-equity').trigger('click')
    expect(byId('eq-toggle-balance').classes()).toContain('on')
    expect(byId('eq-toggle-equity').classes()).not.toContain('on')
    await byId('eq-toggle-balance').trigger('click')
    expect(byId('eq-toggle-balance').classes()).toContain('on')
  })

  it('disables the start without trades and tries no automatic run', async () => {
    open({ trades: [] })
    await flushPromises()
    expect(byId('eq-reconstruct').attributes('disabled')).toBeDefined()
    expect(host.calls).toEqual([])
  })

  it('shows the error line of a failed run', async () => {
    open()
    await flushPromises()
    await byId('eq-reconstruct').trigger('click')
    await flushPromises()
    expect(byId('eq-error').text()).toBe('Error: No installed MT5 terminal found')
    expect(byId('eq-error').attributes('title')).toBe('Error: No installed MT5 terminal found')
  })

  it('lists every trade symbol as text in the quote-source dialog and closes it', async () => {
    open()
    await flushPromises()
    await byId('eq-source-open').trigger('click')
    await flushPromises()
    expect(wrapper!.findAll('[data-testid="eq-map-symbol"]').map((s) => s.text())).toEqual(['EURUSD', hostile])
    expect(byId('eq-source-dialog').find('img').exists()).toBe(false)
    await byId('eq-src-duka').trigger('click')
    expect(byId('eq-kind-ticks').classes()).toContain('on')
    expect(localStorage.getItem('lrv.recon.source')).toBe('duka')
    await byId('eq-source-close').trigger('click')
    expect(byId('eq-source-dialog').exists()).toBe(false)
  })

  it('closes the quote-source dialog on Escape, wherever the focus is, and only the dialog', async () => {
    open()
    await flushPromises()
    await byId('eq-source-open').trigger('click')
    await flushPromises()
    expect(byId('eq-source-dialog').exists()).toBe(true)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }))
    await flushPromises()
    expect(byId('eq-source-dialog').exists()).toBe(true)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(byId('eq-source-dialog').exists()).toBe(false)
    expect(byId('equity-chart').exists()).toBe(true)
    await byId('eq-source-open').trigger('click')
    await flushPromises()
    expect(byId('eq-source-dialog').exists()).toBe(true)
  })

  it.each<[string | null, number]>([
    ['abc', 520],
    ['100', 280],
    ['5000', 1400],
    ['640', 640],
    [null, 520],
  ])('shows a stored height %s as %s px', async (storedHeight, shown) => {
    if (storedHeight !== null) localStorage.setItem('lrv.equity.h', storedHeight)
    open()
    await flushPromises()
    expect((wrapper!.find('.eq-panels').element as HTMLElement).style.height).toBe(`${shown}px`)
  })

  it('follows the resize handle within its bounds and remembers the height', async () => {
    open()
    await flushPromises()
    await byId('eq-resize').trigger('mousedown', { clientY: 100 })
    window.dispatchEvent(new MouseEvent('mousemove', { clientY: 180 }))
    expect(localStorage.getItem('lrv.equity.h')).toBe('600')
    window.dispatchEvent(new MouseEvent('mousemove', { clientY: -2000 }))
    expect(localStorage.getItem('lrv.equity.h')).toBe('280')
    window.dispatchEvent(new MouseEvent('mouseup'))
    window.dispatchEvent(new MouseEvent('mousemove', { clientY: 500 }))
    expect(localStorage.getItem('lrv.equity.h')).toBe('280')
  })
})
