import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { ReportListRow } from '../../src/db/dbRecords'
import PortfolioModal from '../../src/lists/PortfolioModal.vue'
import type { PortfolioEdit } from '../../src/lists/portfolioEditor'
import { rowsOf, type TestReportDb } from '../support/storedReports'
import { deferred } from './deferred'
import { listRow } from './listRows'
import { closeDb, useFreshDb } from './testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))

const host = vi.hoisted(() => ({
  confirm: null as null | ((message: string) => Promise<boolean>),
  asked: [] as string[],
}))

vi.mock('../../src/host/dialog', () => ({
  confirm: vi.fn(async (message: string) => {
    host.asked.push(message)
    return host.confirm ? host.confirm(message) : false
  }),
}))

let t: TestReportDb
let wrapper: VueWrapper | null = null

const reports: ReportListRow[] = [
  listRow(1, { name: 'Gold run', profit: 1234.6, symbol: 'XAUUSD' }),
  listRow(2, { name: null, expert: 'Crossing', profit: -40, date_from: null }),
  listRow(3, { name: null, expert: null, profit: null, symbol: null }),
]

function mountModal(props: { preselect?: number[]; edit?: PortfolioEdit | null; open?: boolean } = {}) {
  wrapper = mount(PortfolioModal, {
    global: { plugins: [i18nInstance] },
    props: { open: true, reports, ...props },
  })
  return wrapper
}

async function settled() {
  for (let i = 0; i < 20; i++) {
    await new Promise((r) => setTimeout(r, 0))
    await flushPromises()
  }
}

function offer(id: number) {
  return wrapper!.find(`[data-testid="pf-offers"] [data-report-id="${id}"]`)
}

function saveButton() {
  return wrapper!.find('[data-testid="pf-save"]')
}

const edit: PortfolioEdit = {
  id: 0,
  name: 'Stored name',
  description: 'notes',
  items: [
    { reportId: 2, multiplier: 2, filterKind: null, filterValue: null },
    { reportId: 99, multiplier: 0.5, filterKind: 'comment', filterValue: '' },
    { reportId: 1, multiplier: 1, filterKind: 'symbol', filterValue: 'XAUUSD' },
  ],
}

async function storedPortfolio(): Promise<PortfolioEdit> {
  const id = await t.db.createPortfolio(edit.name, edit.description, [
    { reportId: 2, multiplier: 2, sortOrder: 0 },
    { reportId: 99, multiplier: 0.5, sortOrder: 1, filterKind: 'comment', filterValue: '' },
    { reportId: 1, multiplier: 1, sortOrder: 2, filterKind: 'symbol', filterValue: 'XAUUSD' },
  ])
  return { ...edit, id }
}

beforeEach(async () => {
  t = await useFreshDb()
  host.confirm = null
  host.asked = []
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  closeDb()
})

describe('create mode', () => {
  it('lists the offered backtests with their names, symbols, ranges and net profit', () => {
    mountModal()
    expect(wrapper!.find('h3').text()).toBe('Create backtest portfolio')
    expect(offer(1).find('.pf-row-text').text()).toMatch(/^Gold run\s+XAUUSD · 2024-01-01 — 2024-03-31 · \$1,235$/)
    expect(offer(2).find('.pf-row-text').text()).toMatch(/^Crossing\s+EURUSD · — · -\$40$/)
    expect(offer(3).find('.pf-row-text').text()).toMatch(/^Backtest\s+· 2024-01-01 — 2024-03-31 · —$/)
    expect(offer(1).find('.pos').exists()).toBe(true)
    expect(offer(2).find('.neg').exists()).toBe(true)
    expect(offer(3).find('.pos, .neg').exists()).toBe(false)
  })

  it('shows the profit computed from the trades of a backtest whose report has none', () => {
    wrapper = mount(PortfolioModal, {
      global: { plugins: [i18nInstance] },
      props: { open: true, reports: [listRow(4, { name: 'French run', profit: null, list_stats: '{"pl":-512.3}', date_from: null })] },
    })
    expect(offer(4).find('.pf-row-text').text()).toMatch(/^French run\s+EURUSD · — · -\$512$/)
    expect(offer(4).find('.neg').exists()).toBe(true)
  })

  it.each([
    ['', [], true],
    ['   ', [1], true],
    ['Mix', [], true],
    ['Mix', [3], false],
  ])('name %j with %j ticked: save disabled %j', async (name, preselect, disabled) => {
    mountModal({ preselect })
    await wrapper!.find('[data-testid="pf-name"]').setValue(name)
    expect(saveButton().attributes('disabled') !== undefined).toBe(disabled)
  })

  it('saves the multipliers by the rule, in tick order, with the name trimmed and a blank description as null', async () => {
    mountModal({ preselect: [2] })
    await wrapper!.find('[data-testid="pf-name"]').setValue('  Mix  ')
    await wrapper!.find('textarea').setValue('   ')
    await offer(3).find('input[type="checkbox"]').setValue(true)
    await offer(1).find('input[type="checkbox"]').setValue(true)
    await offer(2).find('input[type="number"]').setValue('-3')
    await offer(3).find('input[type="number"]').setValue('')
    await offer(1).find('input[type="number"]').setValue('2.5')
    await saveButton().trigger('click')
    await settled()
    expect(wrapper!.emitted('created')).toHaveLength(1)
    expect(rowsOf(t, 'SELECT name, description FROM portfolios')).toEqual([{ name: 'Mix', description: null }])
    expect(rowsOf(t, 'SELECT report_id, multiplier, sort_order, filter_kind FROM portfolio_items ORDER BY sort_order')).toEqual([
      { report_id: 2, multiplier: 0.0001, sort_order: 0, filter_kind: null },
      { report_id: 3, multiplier: 1, sort_order: 1, filter_kind: null },
      { report_id: 1, multiplier: 2.5, sort_order: 2, filter_kind: null },
    ])
  })

  it.each([
    ['0', 1],
    ['0.000001', 0.0001],
    ['7', 7],
  ])('a multiplier entered as %j is saved as %j', async (entry, saved) => {
    mountModal({ preselect: [1] })
    await wrapper!.find('[data-testid="pf-name"]').setValue('One')
    await offer(1).find('input[type="number"]').setValue(entry)
    await saveButton().trigger('click')
    await settled()
    expect(rowsOf(t, 'SELECT multiplier FROM portfolio_items')).toEqual([{ multiplier: saved }])
  })

  it('unticking and ticking again moves a backtest to the end', async () => {
    mountModal({ preselect: [1, 2] })
    await wrapper!.find('[data-testid="pf-name"]').setValue('Order')
    await offer(1).find('input[type="checkbox"]').setValue(false)
    await offer(1).find('input[type="checkbox"]').setValue(true)
    await saveButton().trigger('click')
    await settled()
    expect(rowsOf(t, 'SELECT report_id FROM portfolio_items ORDER BY sort_order')).toEqual([
      { report_id: 2 },
      { report_id: 1 },
    ])
  })

  it('emits close on cancel and on the dimmed area, and stays open when a write fails', async () => {
    mountModal({ preselect: [1] })
    await wrapper!.find('.modal-foot .btn:not(.btn-primary)').trigger('click')
    await wrapper!.find('.modal-backdrop').trigger('click')
    expect(wrapper!.emitted('close')).toHaveLength(2)
    await wrapper!.find('[data-testid="pf-name"]').setValue('Broken')
    await t.db.listPortfolios()
    t.sql.connection().exec('DROP TABLE portfolio_items')
    await saveButton().trigger('click')
    await settled()
    expect(wrapper!.emitted('created')).toBeUndefined()
    expect((wrapper!.find('[data-testid="pf-name"]').element as HTMLInputElement).value).toBe('Broken')
  })

  it('discards the edits of an earlier opening', async () => {
    mountModal({ preselect: [1] })
    await wrapper!.find('[data-testid="pf-name"]').setValue('Unsaved')
    await offer(2).find('input[type="checkbox"]').setValue(true)
    await offer(1).find('input[type="number"]').setValue('9')
    await wrapper!.setProps({ open: false })
    await wrapper!.setProps({ open: true })
    expect((wrapper!.find('[data-testid="pf-name"]').element as HTMLInputElement).value).toBe('')
    expect((offer(2).find('input[type="checkbox"]').element as HTMLInputElement).checked).toBe(false)
    expect((offer(1).find('input[type="checkbox"]').element as HTMLInputElement).checked).toBe(true)
    expect((offer(1).find('input[type="number"]').element as HTMLInputElement).value).toBe('1')
  })

  it('saves with Enter in the name field, and only with a name and a member', async () => {
    mountModal({ preselect: [1] })
    const name = wrapper!.find('[data-testid="pf-name"]')
    await name.setValue('  ')
    await name.trigger('keydown', { key: 'Enter' })
    await settled()
    expect(wrapper!.emitted('created')).toBeUndefined()
    await name.setValue('Quick')
    await name.trigger('keydown', { key: 'Enter' })
    await settled()
    expect(wrapper!.emitted('created')).toHaveLength(1)
    expect(rowsOf(t, 'SELECT name FROM portfolios')).toEqual([{ name: 'Quick' }])
  })
})

describe('edit mode', () => {
  it('shows the composition with missing backtests as their number and filter badges', async () => {
    mountModal({ edit: await storedPortfolio(), preselect: [3] })
    expect(wrapper!.find('h3').text()).toBe('Edit portfolio')
    const rows = wrapper!.findAll('[data-testid="pf-composition"] .pf-row-text').map((r) => r.text())
    expect(rows).toEqual(['Crossing', '#99 —', 'Gold run XAUUSD'])
    expect(wrapper!.findAll('[data-testid="pf-offers"] input[type="checkbox"]:checked' as string).length).toBe(0)
    expect(saveButton().text()).toBe('Save')
  })

  it('replaces the members: included ones first, then added ones, filters carried through', async () => {
    const stored = await storedPortfolio()
    await t.db.setPortfolioListStats(stored.id, '{"pl":1}')
    mountModal({ edit: stored })
    const members = wrapper!.findAll('[data-testid="pf-composition"] .pf-row')
    await members[0].find('input[type="checkbox"]').setValue(false)
    await members[1].find('input[type="number"]').setValue('0')
    await offer(1).find('input[type="checkbox"]').setValue(true)
    await wrapper!.find('[data-testid="pf-name"]').setValue(' Renamed ')
    await saveButton().trigger('click')
    await settled()
    expect(wrapper!.emitted('created')).toHaveLength(1)
    expect(rowsOf(t, 'SELECT name, description, list_stats FROM portfolios')).toEqual([
      { name: 'Renamed', description: 'notes', list_stats: null },
    ])
    expect(
      rowsOf(t, 'SELECT report_id, multiplier, sort_order, filter_kind, filter_value FROM portfolio_items ORDER BY sort_order'),
    ).toEqual([
      { report_id: 99, multiplier: 1, sort_order: 0, filter_kind: 'comment', filter_value: '' },
      { report_id: 1, multiplier: 1, sort_order: 1, filter_kind: 'symbol', filter_value: 'XAUUSD' },
      { report_id: 1, multiplier: 1, sort_order: 2, filter_kind: null, filter_value: null },
    ])
  })

  it('stays open and says so when another page deleted the portfolio meanwhile, storing nothing', async () => {
    const stored = await storedPortfolio()
    mountModal({ edit: stored })
    t.sql.connection().prepare('DELETE FROM portfolios WHERE id = ?').run(stored.id)
    await wrapper!.find('[data-testid="pf-name"]').setValue('Saved late')
    await saveButton().trigger('click')
    await settled()
    expect(wrapper!.emitted('created')).toBeUndefined()
    expect(wrapper!.find('[data-testid="pf-save-error"]').text()).toBe(
      `portfolio #${stored.id} no longer exists; nothing was stored`,
    )
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM portfolio_items')).toEqual([{ n: 0 }])
  })

  it('cannot save a portfolio without members', async () => {
    mountModal({ edit: await storedPortfolio() })
    for (const member of wrapper!.findAll('[data-testid="pf-composition"] .pf-row')) {
      await member.find('input[type="checkbox"]').setValue(false)
    }
    expect(saveButton().attributes('disabled')).toBeDefined()
    await offer(3).find('input[type="checkbox"]').setValue(true)
    expect(saveButton().attributes('disabled')).toBeUndefined()
  })

  it('deletes only after a yes, naming the portfolio by its stored name', async () => {
    const stored = await storedPortfolio()
    mountModal({ edit: stored })
    await wrapper!.find('[data-testid="pf-name"]').setValue('Typed over')
    const answer = deferred<boolean>()
    host.confirm = () => answer.promise
    await wrapper!.find('.pf-delete').trigger('click')
    await settled()
    expect(host.asked).toEqual(['Delete portfolio "Stored name"? Backtests themselves stay.'])
    expect(rowsOf(t, 'SELECT id FROM portfolios').length).toBe(1)
    answer.resolve(false)
    await settled()
    expect(rowsOf(t, 'SELECT id FROM portfolios').length).toBe(1)
    expect(wrapper!.emitted('deleted')).toBeUndefined()
    host.confirm = async () => true
    await wrapper!.find('.pf-delete').trigger('click')
    await settled()
    expect(rowsOf(t, 'SELECT id FROM portfolios')).toEqual([])
    expect(rowsOf(t, 'SELECT portfolio_id FROM portfolio_items')).toEqual([])
    expect(wrapper!.emitted('deleted')).toHaveLength(1)
  })
})
