import '../charts/uplotEnv'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import ReportDashboard from '../../src/dashboard/ReportDashboard.vue'
import type { EquityResult } from '../../src/charts/storedRecon'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { Deal } from '../../src/stats/records'
import { deal, utc } from '../fixtures/tradeFactory'
import { closeDb, useFreshDb } from '../lists/testDb'
import { parsedReport, type TestReportDb } from '../support/storedReports'

vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

// The core's answers: M1 history is at hand, and a reconstruction's drawdown tells how many trades it got.
const host = vi.hoisted(() => ({ reconstructions: [] as number[] }))
vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string, args: { trades?: unknown[] }) => {
    if (name === 'm1_cache_find') return true
    if (name === 'reconstruct_equity') {
      const n = args.trades!.length
      host.reconstructions.push(n)
      return answer(n)
    }
    return null
  }),
}))

function answer(n: number): EquityResult {
  return { points: [[utc('2024-03-04 10:00'), 10000, 9990]], bars: 5, max_eq_dd: n * 10, max_eq_dd_pct: n, min_equity: 9990, quality_pct: 98.5, bars_covered: 5, bars_expected: 5 }
}

function roundTrip(id: number, symbol: string, type: string, open: string, close: string, profit: number): Deal[] {
  const other = type === 'buy' ? 'sell' : 'buy'
  return [
    deal({ dealId: id, orderId: id, symbol, type, direction: 'in', timeMs: utc(open), volume: 0.1, price: 1.1 }),
    deal({ dealId: id + 1, orderId: id + 1, symbol, type: other, direction: 'out', timeMs: utc(close), volume: 0.1, price: 1.1, profit }),
  ]
}
const deals = [
  ...roundTrip(10, 'EURUSD', 'buy', '2024-03-04 09:00', '2024-03-04 12:00', 100),
  ...roundTrip(20, 'GBPUSD', 'sell', '2024-03-06 09:00', '2024-03-06 12:00', -40),
  ...roundTrip(30, 'EURUSD', 'buy', '2024-03-08 09:00', '2024-03-08 12:00', 30),
].map((d, i) => ({ ...d, seq: i + 1 }))

let t: TestReportDb
let wrapper: VueWrapper | null = null

const byId = (id: string) => wrapper!.find(`[data-testid="${id}"]`)

function storedRecon(id: number): EquityResult | null {
  const row = t.sql.connection().prepare('SELECT equity_recon FROM reports WHERE id = ?').get(id) as { equity_recon: string | null }
  return row.equity_recon ? JSON.parse(row.equity_recon) : null
}

async function openEquity(reportId: number) {
  wrapper = mount(ReportDashboard, { props: { reportId }, global: { plugins: [i18nInstance] }, attachTo: document.body })
  await vi.waitFor(async () => {
    await flushPromises()
    expect(byId('dash-loading').exists()).toBe(false)
  }, { timeout: 5000 })
  await showTab('equity')
}

async function showTab(tab: string) {
  await wrapper!.find(`[data-tab="${tab}"]`).trigger('click')
  if (tab !== 'equity') return
  await vi.waitFor(async () => {
    await flushPromises()
    expect(byId('eq-dd').exists()).toBe(true)
  }, { timeout: 10_000 })
}

beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
  host.reconstructions = []
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  closeDb()
})

describe('the equity tab', () => {
  it('stores the reconstruction of the default settings and shows it again on reopening without a new run', async () => {
    const id = await t.db.insertReport(parsedReport(deals), { name: 'Run' })
    await openEquity(id)
    expect(byId('eq-dd').text()).toBe('$30.00')
    expect(storedRecon(id)).toEqual(answer(3))
    await showTab('overview')
    await showTab('equity')
    expect(host.reconstructions).toEqual([3])
    expect(byId('eq-dd').text()).toBe('$30.00')
  })

  it('shows a one-direction recompute but keeps the stored reconstruction', async () => {
    const id = await t.db.insertReport(parsedReport(deals), { name: 'Run' })
    await openEquity(id)
    await wrapper!.find('[data-group="direction"][data-value="long"]').trigger('click')
    await vi.waitFor(async () => {
      await flushPromises()
      expect(byId('eq-dd').text()).toBe('$20.00')
    })
    expect(host.reconstructions).toEqual([3, 2])
    expect(storedRecon(id)).toEqual(answer(3))
  })

  it('shows but does not store a reconstruction under a filter, and leaves the stored one out of the chart', async () => {
    const id = await t.db.insertReport(parsedReport(deals), { name: 'Run' })
    await t.db.setReportEquityRecon(id, JSON.stringify(answer(7)))
    await t.db.saveAnalysisSettings(id, { ...(await import('../../src/stats/analysisSettings')).defaultAnalysisSettings(), symbols: ['EURUSD'] })
    await openEquity(id)
    expect(host.reconstructions).toEqual([2])
    expect(byId('eq-dd').text()).toBe('$20.00')
    expect(storedRecon(id)).toEqual(answer(7))
  })
})
