import '../support/matchMedia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import PortfolioDashboard from '../../src/dashboard/PortfolioDashboard.vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { closeDb, useFreshDb } from '../lists/testDb'
import { countEvents, settled } from '../lists/panelHarness'
import { members, storeBacktest } from '../support/portfolioFixtures'
import { rowsOf, type TestReportDb } from '../support/storedReports'

vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

const host = vi.hoisted(() => ({ answer: true }))

// The chart stands in as its props and two buttons that send what a reconstruction sends.
const chart = vi.hoisted(() => ({ props: [] as Record<string, unknown>[] }))
vi.mock('../../src/charts/EquityChart.vue', async () => {
  const { defineComponent, h } = await import('vue')
  const result = { points: [[1, 1, 1]], bars: 1, max_eq_dd: 80.4, max_eq_dd_pct: 7.31, min_equity: 1, quality_pct: 99, bars_covered: 1, bars_expected: 1 }
  return {
    __esModule: true,
    default: defineComponent({
      props: ['trades', 'deposit', 'initialBal', 'lotNormalize', 'defaultLot', 'members', 'initialRecon'],
      emits: ['recon', 'reconFull'],
      setup(props, { emit }) {
        chart.props.push(props)
        return () =>
          h('div', [
            h('button', { 'data-testid': 'stub-full', onClick: () => emit('reconFull', result) }),
            h('button', { 'data-testid': 'stub-summary', onClick: () => emit('recon', { dd: 12, pct: 1.5, quality: 90 }) }),
          ])
      },
    }),
  }
})
vi.mock('../../src/host/dialog', () => ({ confirm: vi.fn(async () => host.answer), message: vi.fn(async () => null) }))

let t: TestReportDb
let wrapper: VueWrapper | null = null
let events: ReturnType<typeof countEvents>

beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
  events = countEvents('lrv-portfolios-changed')
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  events.stop()
  closeDb()
})

async function openDashboard(portfolioId: number) {
  wrapper = mount(PortfolioDashboard, { props: { portfolioId }, global: { plugins: [i18nInstance] }, attachTo: document.body })
  await vi.waitFor(async () => {
    await flushPromises()
    expect(wrapper!.find('[data-testid="dash-loading"]').exists()).toBe(false)
  }, { timeout: 5000 })
  await settled(t)
  return wrapper
}

const byId = (id: string) => wrapper!.find(`[data-testid="${id}"]`)
const chips = () => wrapper!.findAll('[data-testid="pf-chip"]').map((c) => c.find('[data-testid="pf-chip-name"]').text() + ' ' + c.find('[data-testid="pf-chip-mul"]').text())
const tile = (i: number) => [wrapper!.findAll('[data-testid="kpi-value"]')[i].text(), wrapper!.findAll('[data-testid="kpi-line"]')[i].text()]
const storedFigures = (id: number) => rowsOf(t, 'SELECT list_stats FROM portfolios WHERE id = ?', id)[0].list_stats as string | null

async function library() {
  const a = await storeBacktest(t, [
    { profit: 100, day: 0, comment: 'grid', symbol: 'EURUSD' },
    { profit: -30, day: 2, symbol: 'XAUUSD' },
  ], 10000, 'Alpha')
  const b = await storeBacktest(t, [{ profit: 50, day: 1, symbol: 'GBPUSD' }], 4000, 'Beta')
  return [a, b]
}

describe('the portfolio dashboard', () => {
  it('reads the portfolio as one account: its members, their chips and the merged figures', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Blend', 'two strategies', members([a, { multiplier: 2 }], [a, { multiplier: 0.333333, filterKind: 'comment', filterValue: 'grid' }], b))
    await openDashboard(p)
    expect(byId('pf-title').text()).toBe('Blend')
    expect(byId('pf-subline').text()).toBe('3 backtests · 2024-01-01 – 2024-01-03 · two strategies')
    expect(chips()).toEqual(['Alpha ×2', 'Alpha · grid ×0.3333', 'Beta ×1'])
    // 2×(100 − 30) + 100/3 + 50; deposits 20000 + 10000×0.333333÷2 + 4000
    expect(byId('ov-net').text()).toBe('+$223.3')
    expect(tile(0)).toEqual(['$25,667', 'Final balance $25,890'])
    expect(tile(1)[0]).toBe('4')
    expect(tile(7)).toEqual(['—', 'after M1 reconstruction'])
    expect(wrapper!.findAll('[data-testid="kpi"]')).toHaveLength(10)
    expect(JSON.parse(storedFigures(p)!)).toMatchObject({ pl: 223.33, trades: 4 })
    expect(events.counts['lrv-portfolios-changed']).toBe(1)
    expect(byId('cloud-upload').exists()).toBe(true)
  })

  it('shows the equity drawdown of a stored reconstruction', async () => {
    const [a] = await library()
    const p = await t.db.createPortfolio('One', null, members(a))
    await t.db.setPortfolioEquityRecon(p, JSON.stringify({ points: [], bars: 0, max_eq_dd: 55.6, max_eq_dd_pct: 0.556, min_equity: 1, quality_pct: 90, bars_covered: 0, bars_expected: 0 }))
    await openDashboard(p)
    expect(tile(7)).toEqual(['$56', '0.56% · M1 · MQ 90.0%'])
  })

  it('shows the members it could read and leaves the stored figures alone when another cannot be read', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Blend', null, members(a, b))
    await t.db.setPortfolioListStats(p, '{"pl":1}')
    const getDeals = t.db.getDeals
    t.db.getDeals = async (id) => (id === a ? Promise.reject('disk I/O error') : getDeals(id))
    await openDashboard(p)
    expect(chips()).toEqual(['Beta ×1'])
    expect(wrapper!.find('[data-testid="pf-chip"] .mc-dot').attributes('style')).toContain('rgb(245, 158, 11)')
    expect(byId('ov-net').text()).toBe('+$50.0')
    expect(storedFigures(p)).toBe('{"pl":1}')
    expect(events.counts['lrv-portfolios-changed']).toBe(0)
  })

  it('reads a backtest once however many members refer to it', async () => {
    const [a] = await library()
    const p = await t.db.createPortfolio('Split', null, members([a, { filterKind: 'symbol', filterValue: 'EURUSD' }], [a, { filterKind: 'symbol', filterValue: 'XAUUSD' }]))
    t.sql.calls.length = 0
    await openDashboard(p)
    expect(t.sql.calls.filter((c) => c.op === 'selectArrays' && c.query.startsWith('SELECT deal_id'))).toHaveLength(1)
    expect(tile(0)[0]).toBe('$10,000')
  })

  it('correlates two backtests named alike as two members, and two items of one backtest as one', async () => {
    const days = (profits: number[]) => profits.map((profit, day) => ({ profit, day }))
    const a = await storeBacktest(t, days([10, -5, 20]), 10000, 'Trend.html')
    const b = await storeBacktest(t, days([-10, 5, -20]), 10000, 'Trend.html')
    const p = await t.db.createPortfolio('Twins', null, members(a, [a, { multiplier: 2 }], b))
    await openDashboard(p)
    await wrapper!.get('[data-tab="corr"]').trigger('click')
    await vi.waitFor(async () => {
      await flushPromises()
      expect(byId('correlation').exists() || byId('corr-empty').exists()).toBe(true)
    })
    expect(wrapper!.findAll('[data-testid="corr-row-name"]').map((n) => n.text())).toEqual(['Trend.html', 'Trend.html'])
    expect(wrapper!.findAll('[data-testid="corr-cell"]').map((c) => c.text())).toEqual(['1.00', '-1.00', '-1.00', '1.00'])
  })

  it('keeps its analysis settings in local storage, without lot rescaling, and resets them', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Blend', null, members(a, b))
    await openDashboard(p)
    await byId('dash-settings').trigger('click')
    await byId('am-balance').setValue('1000')
    expect(byId('am-normalize').exists()).toBe(false)
    await byId('am-apply').trigger('click')
    await flushPromises()
    expect(JSON.parse(localStorage.getItem(`lrv.pf.cfg.${p}`)!)).toMatchObject({ customBalance: 1000, lotNormalize: false, defaultLot: null })
    expect(tile(0)[0]).toBe('$1,000')
    expect(JSON.parse(storedFigures(p)!).pl).toBe(120)
    await byId('dash-settings').trigger('click')
    await byId('am-reset').trigger('click')
    await flushPromises()
    expect(localStorage.getItem(`lrv.pf.cfg.${p}`)).toBeNull()
    expect(tile(0)[0]).toBe('$14,000')
  })

  it('opens a member’s backtest from its chip and goes back from its button', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Blend', null, members(b, a))
    await openDashboard(p)
    await wrapper!.findAll('[data-testid="pf-chip"]')[1].trigger('click')
    await byId('dash-back').trigger('click')
    expect(wrapper!.emitted('open')).toEqual([[a]])
    expect(wrapper!.emitted('back')).toEqual([[]])
  })

  it('reads the portfolio afresh after an edit and goes back after a deletion in the editor', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Blend', null, members(a))
    await t.db.setPortfolioEquityRecon(p, JSON.stringify({ points: [], bars: 0, max_eq_dd: 10, max_eq_dd_pct: 1, min_equity: 1, quality_pct: 90, bars_covered: 0, bars_expected: 0 }))
    await openDashboard(p)
    await byId('pf-edit').trigger('click')
    const modal = byId('portfolio-modal')
    await modal.find(`[data-testid="pf-offers"] [data-report-id="${b}"] input[type="checkbox"]`).setValue(true)
    await modal.find('[data-testid="pf-save"]').trigger('click')
    await vi.waitFor(() => expect(chips()).toEqual(['Alpha ×1', 'Beta ×1']))
    await settled(t)
    expect(tile(7)[0]).toBe('—')
    expect(JSON.parse(storedFigures(p)!).trades).toBe(3)
    await byId('pf-edit').trigger('click')
    await byId('portfolio-modal').find('.pf-delete').trigger('click')
    await vi.waitFor(() => expect(wrapper!.emitted('back')).toEqual([[]]))
    expect(rowsOf(t, 'SELECT id FROM portfolios')).toEqual([])
  })

  it('gives the chart the filtered members and stores its reconstruction only under the default settings', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Blend', null, members([a, { multiplier: 2 }], b))
    const stored = { points: [], bars: 0, max_eq_dd: 10, max_eq_dd_pct: 1, min_equity: 1, quality_pct: 90, bars_covered: 0, bars_expected: 0 }
    await t.db.setPortfolioEquityRecon(p, JSON.stringify(stored))
    chart.props = []
    await openDashboard(p)
    const openTab = async (key: string) => {
      await wrapper!.find(`[data-tab="${key}"]`).trigger('click')
      await vi.waitFor(() => expect(key !== 'equity' || byId('stub-full').exists()).toBe(true))
    }
    await openTab('equity')
    const given = chart.props.at(-1)!
    expect([given.deposit, given.initialBal, given.lotNormalize, given.defaultLot, given.initialRecon]).toEqual([24000, 24000, false, null, stored])
    expect((given.members as { name: string; deposit: number; trades: unknown[] }[]).map((m) => [m.name, m.deposit, m.trades.length])).toEqual([
      ['Alpha', 20000, 2],
      ['Beta', 4000, 1],
    ])
    await byId('stub-full').trigger('click')
    await settled(t)
    expect(JSON.parse(rowsOf(t, 'SELECT equity_recon FROM portfolios')[0].equity_recon as string).max_eq_dd).toBe(80.4)
    await openTab('overview')
    expect(tile(7)).toEqual(['$80', '7.31% · M1 · MQ 99.0%'])

    // only EURUSD: the chart starts without the stored curve, a new one is not stored, its summary shows
    await byId('dash-settings').trigger('click')
    await wrapper!.find('[data-testid="am-symbols"] [data-value="GBPUSD"]').trigger('click')
    await wrapper!.find('[data-testid="am-symbols"] [data-value="XAUUSD"]').trigger('click')
    await byId('am-apply').trigger('click')
    await openTab('equity')
    const filtered = chart.props.at(-1)!
    expect(filtered.initialRecon).toBeNull()
    expect((filtered.members as { trades: unknown[] }[]).map((m) => m.trades.length)).toEqual([1, 0])
    t.sql.connection().prepare('UPDATE portfolios SET equity_recon = NULL').run()
    await byId('stub-full').trigger('click')
    await byId('stub-summary').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT equity_recon FROM portfolios')).toEqual([{ equity_recon: null }])
    await openTab('overview')
    expect(tile(7)).toEqual(['$12', '1.50% · M1 · MQ 90.0%'])
  })

  it('shows nothing after loading for an id without portfolio', async () => {
    await openDashboard(404)
    expect(byId('pf-title').exists()).toBe(false)
    expect(byId('ov-net').exists()).toBe(false)
  })
})
