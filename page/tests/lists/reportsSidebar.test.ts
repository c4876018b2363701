import type { VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import ReportsSidebar from '../../src/lists/ReportsSidebar.vue'
import { members, storeBacktest } from '../support/portfolioFixtures'
import type { TestReportDb } from '../support/storedReports'
import { mountView, settled } from './panelHarness'
import { closeDb, useFreshDb } from './testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))

let t: TestReportDb
let wrapper: VueWrapper | null = null

beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  closeDb()
})

async function mountSidebar(props: Record<string, unknown> = {}) {
  wrapper?.unmount()
  wrapper = await mountView(ReportsSidebar, t, { activeId: null, ...props })
  return wrapper
}

// Each bucket as its key, its count and the names of its entries (null when folded).
function buckets() {
  return wrapper!.findAll('[data-testid="sidebar-bucket"]').map((b) => [
    b.attributes('data-key'),
    b.find('[data-testid="sidebar-bucket-head"]').text(),
    b.findAll('[data-testid="sidebar-entry"]').map((e) => e.find('[data-testid="sidebar-name"]').text()),
    b.find('[data-testid="sidebar-empty"]').exists() ? b.find('[data-testid="sidebar-empty"]').text() : null,
  ])
}

async function fold(key: string) {
  await wrapper!.find(`[data-testid="sidebar-bucket"][data-key="${key}"] [data-testid="sidebar-bucket-head"]`).trigger('click')
}

describe('the reports sidebar', () => {
  it('shows the ungrouped bucket even when every backtest is in a group, and marks the open backtest', async () => {
    const a = await storeBacktest(t, [{ profit: 1234.6, day: 0 }], 10000, 'Alpha')
    const b = await storeBacktest(t, [{ profit: -40.4, day: 0 }], 1000, 'Beta')
    const g = await t.db.createReportGroup('Gold')
    await t.db.moveReportsToGroup([a, b], g)
    // the sidebar shows the tester's own net profit
    t.sql.connection().prepare("UPDATE reports SET stats_json = json_set(stats_json, '$.total_net_profit', -40.4) WHERE id = ?").run(b)
    await mountSidebar({ activeId: b })
    expect(buckets()).toEqual([
      ['__ungrouped', 'Ungrouped0', [], 'no backtests'],
      ['g:Gold', 'Gold2', ['Beta', 'Alpha'], null],
    ])
    const entry = wrapper!.find(`[data-testid="sidebar-entry"][data-id="${b}"]`)
    expect(entry.attributes('data-active')).toBe('true')
    expect([entry.find('[data-testid="sidebar-profit"]').text(), entry.find('[data-testid="sidebar-return"]').text()]).toEqual([
      '-$40',
      '-4.0%',
    ])
    expect(wrapper!.find('[data-testid="sidebar-count"]').text()).toBe('2')
  })

  it('lists portfolios with their member counts and no active mark', async () => {
    const a = await storeBacktest(t, [{ profit: 1, day: 0 }])
    const p = await t.db.createPortfolio('Mix', null, members(a, a, a))
    await mountSidebar({ activeId: p, contentMode: 'portfolios' })
    expect(buckets()).toEqual([['__pf_ungrouped', 'Ungrouped1', ['Mix'], null]])
    const entry = wrapper!.find('[data-testid="sidebar-entry"]')
    expect([entry.find('[data-testid="sidebar-sub"]').text(), entry.attributes('data-active')]).toEqual(['3 items', 'false'])
    await entry.trigger('click')
    expect(wrapper!.emitted('select')).toEqual([[p]])
  })

  it('keeps its folds and its shrunk state across a restart, the two lists apart', async () => {
    await storeBacktest(t, [{ profit: 1, day: 0 }], 10000, 'Alpha')
    await t.db.createPortfolio('Mix', null, [])
    await mountSidebar()
    await fold('__ungrouped')
    expect(buckets()[0][2]).toEqual([])
    expect(localStorage.getItem('lrv.sidebar.collapsed')).toBe('["__ungrouped"]')
    await mountSidebar({ contentMode: 'portfolios' })
    expect(buckets()[0][2]).toEqual(['Mix'])
    await wrapper!.find('[data-testid="sidebar-collapse"]').trigger('click')
    expect(localStorage.getItem('lrv.sidebar.hidden')).toBe('1')
    await mountSidebar()
    expect(wrapper!.find('[data-testid="sidebar"]').exists()).toBe(false)
    await wrapper!.find('[data-testid="sidebar-expand"]').trigger('click')
    expect(localStorage.getItem('lrv.sidebar.hidden')).toBe('0')
    expect(buckets()[0][2]).toEqual([])
    await fold('__ungrouped')
    expect(buckets()[0][2]).toEqual(['Alpha'])
    expect(localStorage.getItem('lrv.sidebar.collapsed')).toBe('[]')
  })

  it.each(['not json', '{"__ungrouped":true}', '["__ungrouped",3]', '"__ungrouped"'])(
    'counts a stored fold list %j as none folded and replaces it at the next fold',
    async (text) => {
      await storeBacktest(t, [{ profit: 1, day: 0 }], 10000, 'Alpha')
      localStorage.setItem('lrv.sidebar.collapsed', text)
      await mountSidebar()
      expect(buckets()[0][2]).toEqual(['Alpha'])
      expect(localStorage.getItem('lrv.sidebar.collapsed')).toBe(text)
      await fold('__ungrouped')
      expect(localStorage.getItem('lrv.sidebar.collapsed')).toBe('["__ungrouped"]')
    },
  )

  it('reloads the backtests on "lrv-reports-changed" and the portfolios on "lrv-portfolios-changed" only', async () => {
    await mountSidebar()
    const lists = () => t.sql.calls.filter((c) => c.op === 'select').map((c) => (c.op === 'select' ? c.query.slice(0, 40) : ''))
    t.sql.calls.length = 0
    window.dispatchEvent(new Event('lrv-portfolios-changed'))
    await settled(t)
    expect(lists().some((q) => q.includes('r.id, r.name'))).toBe(false)
    expect(lists().filter((q) => q.includes('p.id'))).toHaveLength(1)
    t.sql.calls.length = 0
    window.dispatchEvent(new Event('lrv-reports-changed'))
    await settled(t)
    expect(lists().filter((q) => q.includes('r.id, r.name'))).toHaveLength(1)
    expect(lists().some((q) => q.includes('p.id'))).toBe(false)
  })

  it('says why the backtests cannot be read instead of reading as an empty list', async () => {
    await storeBacktest(t, [{ profit: 1, day: 0 }])
    t.db.listReports = async () => Promise.reject('database is locked')
    await mountSidebar()
    expect(buckets()).toEqual([['__ungrouped', 'Ungrouped0', [], 'Database error: database is locked']])
    expect(wrapper!.find('[data-testid="sidebar-count"]').text()).toBe('')
  })

  it('sends its buttons to the frame', async () => {
    await mountSidebar()
    for (const id of ['sidebar-to-bottom', 'sidebar-tab-portfolios', 'sidebar-tab-backtests']) {
      await wrapper!.find(`[data-testid="${id}"]`).trigger('click')
    }
    expect(wrapper!.emitted('set-mode')).toEqual([['bottom']])
    expect(wrapper!.emitted('set-content')).toEqual([['portfolios'], ['backtests']])
  })
})
