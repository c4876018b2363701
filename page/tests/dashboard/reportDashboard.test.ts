import '../support/matchMedia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import ReportDashboard from '../../src/dashboard/ReportDashboard.vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { Deal } from '../../src/stats/records'
import { deal, utc } from '../fixtures/tradeFactory'
import { closeDb, useFreshDb } from '../lists/testDb'
import { parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

// Three trades: EURUSD +100 (Monday, "alpha"), GBPUSD -40 (Wednesday, "beta"), EURUSD +30 (Friday, "alpha").
function roundTrip(id: number, symbol: string, type: string, open: string, close: string, profit: number, comment: string): Deal[] {
  const other = type === 'buy' ? 'sell' : 'buy'
  return [
    deal({ dealId: id, orderId: id, symbol, type, direction: 'in', timeMs: utc(open), volume: 0.1, price: 1.1, comment }),
    deal({ dealId: id + 1, orderId: id + 1, symbol, type: other, direction: 'out', timeMs: utc(close), volume: 0.1, price: 1.1, profit }),
  ]
}
const deals = [
  ...roundTrip(10, 'EURUSD', 'buy', '2024-03-04 09:00', '2024-03-04 12:00', 100, 'alpha'),
  ...roundTrip(20, 'GBPUSD', 'sell', '2024-03-06 09:00', '2024-03-06 12:00', -40, 'beta'),
  ...roundTrip(30, 'EURUSD', 'buy', '2024-03-08 09:00', '2024-03-08 12:00', 30, 'alpha'),
].map((d, i) => ({ ...d, seq: i + 1 }))

let t: TestReportDb
let wrapper: VueWrapper | null = null
let changes = 0
const countChange = () => changes++

async function addReport(name: string | null = 'Trend run', stats = {}) {
  const id = await t.db.insertReport(parsedReport(deals, stats), { name })
  return id
}

async function openDashboard(reportId: number) {
  wrapper = mount(ReportDashboard, { props: { reportId }, global: { plugins: [i18nInstance] }, attachTo: document.body })
  await vi.waitFor(async () => {
    await flushPromises()
    expect(wrapper!.find('[data-testid="dash-loading"]').exists()).toBe(false)
  }, { timeout: 5000 })
  return wrapper
}

const byId = (id: string) => wrapper!.find(`[data-testid="${id}"]`)
const tiles = () => wrapper!.findAll('[data-testid="kpi-value"]').map((v) => v.text())
const net = () => byId('ov-net').text()

async function applySettings(change: (w: VueWrapper) => Promise<void>) {
  await byId('dash-settings').trigger('click')
  await change(wrapper!)
  await byId('am-apply').trigger('click')
  await flushPromises()
}

beforeEach(async () => {
  t = await useFreshDb()
  changes = 0
  localStorage.clear()
  window.addEventListener('lrv-reports-changed', countChange)
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  window.removeEventListener('lrv-reports-changed', countChange)
  vi.restoreAllMocks()
  closeDb()
})

describe('the backtest dashboard', () => {
  it('shows the head and the overview of the stored backtest', async () => {
    const id = await addReport('Trend run', { sharpe_ratio: 1.25 })
    await openDashboard(id)
    expect(byId('dash-title').text()).toBe('Trend run')
    expect(byId('dash-meta').text()).toBe('Crossing · EURUSD · H1 · 2024-01-01 – 2024-03-31 · Demo-Server')
    expect(net()).toBe('+$90.0')
    expect(tiles().slice(0, 2)).toEqual(['$10,000', '3'])
    expect(tiles()[11]).toBe('1.25')
    expect(wrapper!.findAll('[data-tab]').map((b) => b.text())).toEqual([
      'Overview',
      'Equity chart',
      'Trade analysis',
      'List of trades',
      'Correlation',
      'Monte Carlo',
    ])
    expect(byId('cloud-badge').exists()).toBe(false)
  })

  it('mounts only the active tab', async () => {
    await openDashboard(await addReport())
    await wrapper!.find('[data-tab="trades"]').trigger('click')
    expect(byId('ov-hero').exists()).toBe(false)
    expect(wrapper!.findAll('[data-testid="tl-row"]')).toHaveLength(3)
    await wrapper!.find('[data-tab="equity"]').trigger('click')
    expect(byId('tl-table').exists()).toBe(false)
    expect(byId('dash-equity').exists()).toBe(true)
  })

  it.each([
    ['missing fields', '{"lotNormalize": false}'],
    ['wrong types', '{"customBalance": "5000", "symbols": "GBPUSD", "days": "1", "lotNormalize": "yes", "defaultLot": "0.1"}'],
    ['extra keys', '{"theme": "dark", "symbols": ["EURUSD", "GBPUSD"], "colour": 3}'],
    ['a stale symbol', '{"symbols": ["XAUUSD"], "comments": ["gone"], "days": [7]}'],
    ['null', 'null'],
    ['a list', '[]'],
    ['no JSON', '{"customBalance": '],
  ])('opens on the defaults over a stored row with %s', async (_, json) => {
    const id = await addReport()
    t.sql.connection().prepare('INSERT INTO analysis_settings (report_id, json) VALUES (?, ?)').run(id, json)
    await openDashboard(id)
    expect(net()).toBe('+$90.0')
    expect(tiles().slice(0, 2)).toEqual(['$10,000', '3'])
  })

  it('shows a failed loading step under the dots', async () => {
    const id = await addReport()
    vi.spyOn(t.db, 'getDeals').mockRejectedValue('database disk image is malformed')
    wrapper = mount(ReportDashboard, { props: { reportId: id }, global: { plugins: [i18nInstance] } })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(byId('dash-error').text()).toBe('database disk image is malformed')
    }, { timeout: 5000 })
    expect(byId('dash-loading').text()).toContain('…')
  })

  // Another page deleted it: before this one opened it from a list read earlier, or while its deals
  // were read.
  it.each([
    ['before it opens', null],
    ['while its deals are read', 'during'],
  ])('says a backtest deleted %s is gone, with no figures, and offers the way back', async (_, when) => {
    const id = when ? await addReport() : 404
    if (when) {
      const read = t.db.getDeals
      vi.spyOn(t.db, 'getDeals').mockImplementation(async (reportId) => {
        t.sql.connection().prepare('DELETE FROM reports WHERE id = ?').run(reportId)
        return read(reportId)
      })
    }
    wrapper = mount(ReportDashboard, { props: { reportId: id }, global: { plugins: [i18nInstance] } })
    await vi.waitFor(async () => {
      await flushPromises()
      expect(byId('dash-error').text()).toBe(`Report #${id} not found`)
    }, { timeout: 5000 })
    expect(wrapper!.find('[data-testid="kpi-value"]').exists()).toBe(false)
    await byId('dash-back').trigger('click')
    expect(wrapper!.emitted('back')).toHaveLength(1)
  })

  it('filters, normalises and stores the settings, keeps them for the next opening, and resets', async () => {
    const id = await addReport()
    await openDashboard(id)
    await applySettings(async (w) => {
      await w.find('[data-testid="am-symbols"] [data-value="GBPUSD"]').trigger('click')
      await w.find('[data-testid="am-balance"]').setValue('5000')
    })
    expect(net()).toBe('+$130.0')
    expect(tiles().slice(0, 2)).toEqual(['$5,000', '2'])
    const [row] = rowsOf(t, 'SELECT json FROM analysis_settings WHERE report_id = ?', id)
    expect(JSON.parse(row.json as string)).toMatchObject({ customBalance: 5000, symbols: ['EURUSD'] })

    wrapper!.unmount()
    await openDashboard(id)
    expect(net()).toBe('+$130.0')
    await applySettings(async (w) => {
      await w.find('[data-testid="am-fixed-lot"]').setValue('0.05')
    })
    expect(net()).toBe('+$65.0')
    await wrapper!.find('[data-tab="trades"]').trigger('click')
    expect(wrapper!.findAll('td[data-col="volume"]').map((c) => c.text())).toEqual(['0.05', '0.05'])
    expect(wrapper!.findAll('td[data-col="pl"]').map((c) => c.text())).toEqual(['50.00', '15.00'])

    await byId('dash-settings').trigger('click')
    await byId('am-reset').trigger('click')
    await flushPromises()
    expect(rowsOf(t, 'SELECT * FROM analysis_settings')).toEqual([])
    expect(await t.db.getAnalysisSettings(id)).toBeNull()
    await wrapper!.find('[data-tab="overview"]').trigger('click')
    expect(net()).toBe('+$90.0')
  })

  it('keeps new settings in force when they cannot be stored', async () => {
    const id = await addReport()
    await openDashboard(id)
    vi.spyOn(t.db, 'saveAnalysisSettings').mockRejectedValue('disk I/O error')
    await applySettings(async (w) => {
      await w.find('[data-testid="am-symbols"] [data-value="EURUSD"]').trigger('click')
    })
    expect(net()).toBe('-$40.0')
  })

  it('reopens the dialog on the settings in force, not on an abandoned edit', async () => {
    await openDashboard(await addReport())
    await byId('dash-settings').trigger('click')
    await byId('am-comment-search').setValue('zzz')
    await byId('am-close').trigger('click')
    expect(byId('analysis-modal').exists()).toBe(false)
    expect(net()).toBe('+$90.0')
    await byId('dash-settings').trigger('click')
    expect((byId('am-comment-search').element as HTMLInputElement).value).toBe('')
  })

  it('renames with Enter, cancels with Escape, and falls back to the expert for a blank name', async () => {
    const id = await addReport()
    await openDashboard(id)
    await byId('dash-rename').trigger('click')
    await flushPromises()
    const field = () => byId('dash-rename-field')
    expect((field().element as HTMLInputElement).value).toBe('Trend run')
    expect(document.activeElement).toBe(field().element)
    await field().setValue('  Gold hunter ')
    await field().trigger('keydown', { key: 'Enter' })
    await vi.waitFor(() => expect(byId('dash-title').text()).toBe('Gold hunter'))
    expect(rowsOf(t, 'SELECT name FROM reports')).toEqual([{ name: 'Gold hunter' }])
    expect(wrapper!.emitted('renamed')).toHaveLength(1)
    expect(changes).toBe(1)

    await byId('dash-rename').trigger('click')
    await field().setValue('Never kept')
    await field().trigger('keydown', { key: 'Escape' })
    expect(byId('dash-title').text()).toBe('Gold hunter')
    expect(rowsOf(t, 'SELECT name FROM reports')).toEqual([{ name: 'Gold hunter' }])

    await byId('dash-rename').trigger('click')
    await field().setValue('   ')
    await byId('dash-rename-ok').trigger('click')
    await vi.waitFor(() => expect(byId('dash-title').text()).toBe('Crossing'))
    expect(rowsOf(t, 'SELECT name FROM reports')).toEqual([{ name: null }])
  })

  it('titles a backtest without name and expert by its id', async () => {
    const report = parsedReport(deals)
    report.meta.expert = null
    const id = await t.db.insertReport(report, { name: null })
    await openDashboard(id)
    expect(byId('dash-title').text()).toBe(`#${id}`)
    await byId('dash-rename').trigger('click')
    expect((byId('dash-rename-field').element as HTMLInputElement).value).toBe('')
  })

  it('leaves the editor open when the rename fails', async () => {
    await openDashboard(await addReport())
    vi.spyOn(t.db, 'renameReport').mockRejectedValue('database is locked')
    await byId('dash-rename').trigger('click')
    await byId('dash-rename-field').setValue('Other')
    await byId('dash-rename-field').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(byId('dash-rename-field').exists()).toBe(true)
    expect(wrapper!.emitted('renamed')).toBeUndefined()
  })

  it.each([
    ['a reconstruction', JSON.stringify({ points: [[1, 10000, 9990]], bars: 1, max_eq_dd: 80.4, max_eq_dd_pct: 7.31, min_equity: 9920, quality_pct: 99, bars_covered: 1, bars_expected: 1 }), '$80', '7.31% · M1 · MQ 99.0%'],
    ['text that is no JSON', '{"points"', '$55', '0.55%'],
    ['JSON of another shape', '{"points": "none", "max_eq_dd": 80.4}', '$55', '0.55%'],
  ])('reads the stored equity drawdown from %s', async (_, recon, value, line) => {
    const id = await addReport('Trend run', { equity_dd_max: 55.1, equity_dd_max_pct: 0.55 })
    await t.db.setReportEquityRecon(id, recon)
    await openDashboard(id)
    const tile = wrapper!.findAll('[data-testid="kpi"]')[8]
    expect([tile.find('[data-testid="kpi-value"]').text(), tile.find('[data-testid="kpi-line"]').text()]).toEqual([value, line])
  })

  it('shows the cloud mark of a backtest in the cloud', async () => {
    const id = await addReport()
    await t.db.setReportCloudId(id, 77)
    await openDashboard(id)
    expect(byId('cloud-badge').text()).toBe('In cloud')
    expect(byId('cloud-badge').attributes('title')).toBe('In cloud')
  })
})
