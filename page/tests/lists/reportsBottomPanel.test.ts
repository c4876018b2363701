import { mount, type VueWrapper } from '@vue/test-utils'
import { nextTick } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import ReportsBottomPanel from '../../src/lists/ReportsBottomPanel.vue'
import type { ReportListRow } from '../../src/db/dbRecords'
import { members, storeBacktest } from '../support/portfolioFixtures'
import { rowsOf, type TestReportDb } from '../support/storedReports'
import { deferred } from './deferred'
import { countEvents, mountView, settled } from './panelHarness'
import { closeDb, useFreshDb } from './testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))

const host = vi.hoisted(() => ({ asked: [] as string[], answer: false }))
vi.mock('../../src/host/dialog', () => ({
  confirm: vi.fn(async (message: string) => {
    host.asked.push(message)
    return host.answer
  }),
}))

let t: TestReportDb
let wrapper: VueWrapper | null = null
let events: ReturnType<typeof countEvents>

beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
  host.asked = []
  host.answer = false
  events = countEvents('lrv-reports-changed', 'lrv-portfolios-changed')
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  events.stop()
  closeDb()
})

async function mountPanel(props: Record<string, unknown> = {}) {
  wrapper = await mountView(ReportsBottomPanel, t, { activeId: null, ...props })
  return wrapper
}

const rowIds = () => wrapper!.findAll('[data-testid="bottom-row"]').map((r) => Number(r.attributes('data-id')))
const row = (id: number) => wrapper!.find(`[data-testid="bottom-row"][data-id="${id}"]`)
const cell = (id: number, col: string) => row(id).find(`td[data-col="${col}"]`).text()
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null')

async function tick(id: number) {
  await row(id).find('[data-testid="bottom-check"]').setValue(true)
}

async function click(testid: string) {
  await wrapper!.find(`[data-testid="${testid}"]`).trigger('click')
  await settled(t)
}

async function threeBacktests() {
  const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha')
  const b = await storeBacktest(t, [{ profit: -20, day: 1 }], 10000, 'Beta')
  const c = await storeBacktest(t, [{ profit: 30, day: 2 }], 10000, 'Gamma')
  return [a, b, c]
}

describe('the bottom panel lists', () => {
  it('shows a count only once its list has loaded', async () => {
    await threeBacktests()
    wrapper = mount(ReportsBottomPanel, { props: { activeId: null }, global: { plugins: [i18nInstance] }, attachTo: document.body })
    const count = () => wrapper!.find('[data-testid="bottom-count"]').text()
    await nextTick()
    expect(count()).toBe('…')
    await settled(t)
    expect(count()).toBe('3 backtests')
    await wrapper.find('[data-testid="bottom-tab-portfolios"]').trigger('click')
    await wrapper.setProps({ contentMode: 'portfolios' })
    expect(count()).toBe('0 portfolios')
  })

  it('the backtests newest first, fills the missing figures in and stores them', async () => {
    const [a, b, c] = await threeBacktests()
    await mountPanel({ activeId: b })
    expect(rowIds()).toEqual([c, b, a])
    expect([cell(c, 'pl'), cell(c, 'trades'), cell(b, 'pl')]).toEqual(['$30.0', '1', '-$20.0'])
    expect(row(b).attributes('data-active')).toBe('true')
    expect(rowsOf(t, 'SELECT list_stats IS NOT NULL AS done FROM reports')).toEqual([{ done: 1 }, { done: 1 }, { done: 1 }])
    expect(wrapper!.find('[data-testid="bottom-count"]').text()).toBe('3 backtests')
  })

  it('only the tester’s backtests in the tester section, pruning the others from the stored ticks', async () => {
    const [a] = await threeBacktests()
    const tester = await storeBacktest(t, [{ profit: 5, day: 0 }], 10000, 'Run', 'tester')
    localStorage.setItem('lrv.bt.selectedIds', JSON.stringify([a, tester]))
    await mountPanel({ sourceFilter: 'tester', hideModeBtn: true })
    expect(rowIds()).toEqual([tester])
    expect(stored('lrv.bt.selectedIds')).toEqual([tester])
    for (const id of ['bottom-tab-backtests', 'bottom-to-sidebar', 'bottom-hide']) {
      expect(wrapper!.find(`[data-testid="${id}"]`).exists()).toBe(false)
    }
  })

  it('the portfolios with their item count and stored figures only', async () => {
    const [a, b] = await threeBacktests()
    const p = await t.db.createPortfolio('Mix', null, members(a, b, a))
    await mountPanel({ contentMode: 'portfolios' })
    expect(rowIds()).toEqual([p])
    expect([cell(p, 'name'), cell(p, 'symbol'), cell(p, 'trades'), cell(p, 'pl')]).toEqual(['Mix', '3 items', '—', '—'])
    expect(rowsOf(t, 'SELECT list_stats FROM portfolios')).toEqual([{ list_stats: null }])
    expect(wrapper!.find('[data-testid="bottom-count"]').text()).toBe('1 portfolios')
  })

  it('shows an empty list as one row across every column', async () => {
    await mountPanel()
    const empty = wrapper!.find('[data-testid="bottom-empty"]')
    expect([empty.text(), empty.attributes('colspan')]).toEqual(['no backtests', '16'])
    wrapper!.unmount()
    await mountPanel({ contentMode: 'portfolios' })
    expect([wrapper!.find('[data-testid="bottom-empty"]').text(), wrapper!.find('[data-testid="bottom-empty"]').attributes('colspan')]).toEqual([
      'No portfolios yet',
      '15',
    ])
  })

  it('sends select for a row click but not for a click on its box', async () => {
    const [a] = await threeBacktests()
    await mountPanel()
    await row(a).find('[data-testid="bottom-check"]').trigger('click')
    expect(wrapper!.emitted('select')).toBeUndefined()
    await row(a).find('td[data-col="name"]').trigger('click')
    expect(wrapper!.emitted('select')).toEqual([[a]])
  })

  it('sorts by a header click, flipping on the second, rows without figures last then first', async () => {
    const [a, b, c] = await threeBacktests()
    await t.db.setReportListStats(a, 'not json')
    const getDealsOfReports = t.db.getDealsOfReports
    t.db.getDealsOfReports = async (ids) => (ids.includes(a) ? Promise.reject('locked') : getDealsOfReports(ids))
    await mountPanel()
    const head = () => wrapper!.find('[data-testid="bottom-head"][data-col="pl"]')
    await head().trigger('click')
    expect([rowIds(), head().text()]).toEqual([[c, b, a], 'Net profit ↓'])
    await head().trigger('click')
    expect([rowIds(), head().text()]).toEqual([[a, b, c], 'Net profit ↑'])
  })
})

describe('the ticks of the bottom panel', () => {
  it('outlast the panel and are pruned of deleted backtests after a load', async () => {
    const [a, b] = await threeBacktests()
    await mountPanel()
    await tick(a)
    await tick(b)
    expect(stored('lrv.bt.selectedIds')).toEqual([a, b])
    wrapper!.unmount()
    t.sql.connection().prepare('DELETE FROM reports WHERE id = ?').run(a)
    await mountPanel()
    expect(stored('lrv.bt.selectedIds')).toEqual([b])
    expect(row(b).find<HTMLInputElement>('[data-testid="bottom-check"]').element.checked).toBe(true)
  })

  it('stay as stored when the list cannot be read', async () => {
    await threeBacktests()
    localStorage.setItem('lrv.bt.selectedIds', '[1,99]')
    t.db.listReports = async () => Promise.reject('database is locked')
    await mountPanel()
    expect(rowIds()).toEqual([])
    expect(localStorage.getItem('lrv.bt.selectedIds')).toBe('[1,99]')
  })

  it.each(['{"ids":[1]}', '[1,"2"]', 'nonsense'])('count a stored value %j as none ticked', async (text) => {
    const [a] = await threeBacktests()
    localStorage.setItem('lrv.bt.selectedIds', text)
    await mountPanel()
    expect(row(a).find<HTMLInputElement>('[data-testid="bottom-check"]').element.checked).toBe(false)
    expect(wrapper!.find('[data-testid="bottom-delete"]').attributes('disabled')).toBeDefined()
  })

  it('tick the shown rows from the header and keep the hidden ticked ones', async () => {
    const [a, b, c] = await threeBacktests()
    const g = await t.db.createReportGroup('G')
    await t.db.moveReportsToGroup([a, b], g)
    await mountPanel()
    await tick(c)
    await wrapper!.find('[data-testid="bottom-group-filter"]').setValue(String(g))
    expect(rowIds()).toEqual([b, a])
    await wrapper!.find('[data-testid="bottom-check-all"]').setValue(true)
    expect(stored('lrv.bt.selectedIds')).toEqual([c, b, a])
    await wrapper!.find('[data-testid="bottom-check-all"]').setValue(false)
    expect(stored('lrv.bt.selectedIds')).toEqual([c])
    expect(wrapper!.find('[data-testid="bottom-count"]').text()).toBe('2 backtests')
  })

  it('only the newest of overlapping loads sets the list', async () => {
    const [a, b] = await threeBacktests()
    const listReports = t.db.listReports
    const slow = deferred<ReportListRow[]>()
    let calls = 0
    t.db.listReports = async () => (++calls === 1 ? slow.promise : listReports())
    await mountPanel()
    t.sql.connection().prepare('DELETE FROM reports WHERE id = ?').run(a)
    window.dispatchEvent(new Event('lrv-reports-changed'))
    await settled(t)
    const fresh = rowIds()
    slow.resolve(await listReports().then((rows) => [...rows, { ...rows[0], id: 77 }]))
    await settled(t)
    expect(rowIds()).toEqual(fresh)
    expect(fresh).not.toContain(a)
    expect(fresh).toContain(b)
  })
})

describe('deleting from the bottom panel', () => {
  it('asks first with the number that will go, hidden ticked rows included, and deletes only on yes', async () => {
    const [a, b, c] = await threeBacktests()
    const g = await t.db.createReportGroup('G')
    await t.db.moveReportsToGroup([a], g)
    localStorage.setItem('lrv.bt.selectedIds', JSON.stringify([a]))
    await mountPanel()
    await tick(b)
    await wrapper!.find('[data-testid="bottom-group-filter"]').setValue(String(g))
    expect(wrapper!.find('[data-testid="bottom-delete"]').text()).toBe('(2)')
    await click('bottom-delete')
    expect(host.asked).toEqual(['Delete 2 backtest(s)? This cannot be undone.'])
    expect(rowsOf(t, 'SELECT id FROM reports ORDER BY id').map((r) => r.id)).toEqual([a, b, c])
    expect(events.counts['lrv-reports-changed']).toBe(0)
    host.answer = true
    await click('bottom-delete')
    expect(rowsOf(t, 'SELECT id FROM reports').map((r) => r.id)).toEqual([c])
    expect(stored('lrv.bt.selectedIds')).toEqual([])
    expect(events.counts['lrv-reports-changed']).toBe(1)
  })

  it('after a failure midway shows the list as it is, tells the others, and keeps the ticks not deleted', async () => {
    const [a, b, c] = await threeBacktests()
    t.sql.connection().exec(`CREATE TRIGGER keep_b BEFORE DELETE ON reports WHEN OLD.id = ${b} BEGIN SELECT RAISE(ABORT, 'locked'); END`)
    await mountPanel()
    for (const id of [a, b, c]) await tick(id)
    host.answer = true
    await click('bottom-delete')
    expect(rowIds()).toEqual([c, b])
    expect(stored('lrv.bt.selectedIds')).toEqual([b, c])
    expect(events.counts['lrv-reports-changed']).toBe(1)
    expect(wrapper!.find('[data-testid="bottom-delete"]').attributes('disabled')).toBeUndefined()
  })

  it('asks for portfolios with their own question and leaves the backtests alone', async () => {
    const [a, b] = await threeBacktests()
    const p = await t.db.createPortfolio('P', null, members(a))
    const q = await t.db.createPortfolio('Q', null, members(b))
    localStorage.setItem('lrv.pf.cfg.' + p, '{"customBalance":1}')
    await mountPanel({ contentMode: 'portfolios' })
    await tick(p)
    host.answer = true
    await click('bottom-delete')
    expect(host.asked).toEqual(['Delete 1 portfolio(s)? Backtests themselves stay.'])
    expect(rowsOf(t, 'SELECT id FROM portfolios').map((r) => r.id)).toEqual([q])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM reports')).toEqual([{ n: 3 }])
    expect(localStorage.getItem('lrv.pf.cfg.' + p)).toBeNull()
    expect(events.counts).toEqual({ 'lrv-reports-changed': 0, 'lrv-portfolios-changed': 1 })
  })
})

describe('the other actions of the bottom panel', () => {
  it('makes a quick portfolio of the ticked backtests, newest first', async () => {
    const [a, b, c] = await threeBacktests()
    await mountPanel()
    const button = () => wrapper!.find('[data-testid="bottom-quick-portfolio"]')
    await tick(a)
    expect([button().text(), button().attributes('disabled')]).toEqual(['New portfolio', ''])
    await tick(c)
    expect([button().text(), button().attributes('disabled')]).toEqual(['New portfolio (2)', undefined])
    await click('bottom-quick-portfolio')
    expect(rowsOf(t, 'SELECT name, description FROM portfolios')).toEqual([{ name: 'Portfolio (2)', description: '' }])
    expect(rowsOf(t, 'SELECT report_id, multiplier, sort_order, filter_kind FROM portfolio_items ORDER BY sort_order')).toEqual([
      { report_id: c, multiplier: 1, sort_order: 0, filter_kind: null },
      { report_id: a, multiplier: 1, sort_order: 1, filter_kind: null },
    ])
    expect(stored('lrv.bt.selectedIds')).toEqual([])
    expect(events.counts['lrv-portfolios-changed']).toBe(1)
    expect(b).toBeGreaterThan(0)
  })

  it.each([
    ['0', null],
    ['group', 'G'],
  ])('moves the ticked backtests to the entry %j', async (entry, groupName) => {
    const [a, b] = await threeBacktests()
    const g = await t.db.createReportGroup('G')
    await t.db.moveReportsToGroup([a, b], g)
    await mountPanel()
    await tick(a)
    await wrapper!.find('[data-testid="bottom-move"]').setValue(entry === 'group' ? String(g) : entry)
    await settled(t)
    const [moved] = await t.db.listReports().then((rows) => rows.filter((r) => r.id === a))
    expect(moved.group_name).toBe(groupName)
    expect(stored('lrv.bt.selectedIds')).toEqual([])
    expect(events.counts['lrv-reports-changed']).toBe(1)
  })

  it('makes a group on the spot and moves the ticked portfolios into it; a failed creation keeps the dialog', async () => {
    const [a] = await threeBacktests()
    const p = await t.db.createPortfolio('P', null, members(a))
    await mountPanel({ contentMode: 'portfolios' })
    await tick(p)
    await wrapper!.find('[data-testid="bottom-move"]').setValue('new')
    const dialog = () => wrapper!.find('[data-testid="group-dialog"]')
    expect(dialog().find('input').attributes('placeholder')).toBe('New group name:')
    expect(dialog().find('[data-testid="group-save"]').attributes('disabled')).toBeDefined()
    await dialog().find('input').setValue('  Gold  ')
    const create = t.db.createPortfolioGroup
    t.db.createPortfolioGroup = async () => Promise.reject('locked')
    await dialog().find('[data-testid="group-save"]').trigger('click')
    await settled(t)
    expect(dialog().exists()).toBe(true)
    t.db.createPortfolioGroup = create
    await dialog().find('[data-testid="group-save"]').trigger('click')
    await settled(t)
    expect(dialog().exists()).toBe(false)
    expect((await t.db.listPortfolios())[0].group_name).toBe('Gold')
    expect(events.counts['lrv-portfolios-changed']).toBe(1)
  })

  it('sends its layout and content buttons to the frame', async () => {
    await mountPanel()
    for (const id of ['bottom-to-sidebar', 'bottom-hide', 'bottom-tab-portfolios', 'bottom-tab-backtests']) await click(id)
    expect(wrapper!.emitted('set-mode')).toEqual([['sidebar'], ['hidden']])
    expect(wrapper!.emitted('set-content')).toEqual([['portfolios'], ['backtests']])
  })
})
