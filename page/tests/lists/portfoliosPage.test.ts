import type { VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import PortfoliosPage from '../../src/lists/PortfoliosPage.vue'
import { members, storeBacktest } from '../support/portfolioFixtures'
import { rowsOf, type TestReportDb } from '../support/storedReports'
import { mountView, settled } from './panelHarness'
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

beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
  host.asked = []
  host.answer = false
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  closeDb()
})

async function mountPage() {
  wrapper = await mountView(PortfoliosPage, t)
  return wrapper
}

const row = (id: number) => wrapper!.find(`[data-testid="pf-row"][data-portfolio-id="${id}"]`)
const cell = (id: number, col: string) => row(id).find(`td[data-col="${col}"]`).text()
const rowIds = () => wrapper!.findAll('[data-testid="pf-row"]').map((r) => Number(r.attributes('data-portfolio-id')))
const byId = (id: string) => wrapper!.find(`[data-testid="${id}"]`)

async function click(el: ReturnType<typeof byId>) {
  await el.trigger('click')
  await settled(t)
}

async function library() {
  const a = await storeBacktest(t, [{ profit: 100, day: 0 }, { profit: -30, day: 1 }], 10000, 'Alpha')
  const b = await storeBacktest(t, [{ profit: 50, day: 2 }], 4000, 'Beta')
  return [a, b]
}

describe('the portfolio list page', () => {
  it('lists the portfolios and fills their figures in, one at a time, stored for next time', async () => {
    const [a, b] = await library()
    const first = await t.db.createPortfolio('First', 'a note', members(a))
    const second = await t.db.createPortfolio('Second', null, members([a, { multiplier: 2 }], b))
    await t.db.setPortfolioListStats(first, 'not json')
    await mountPage()
    expect(rowIds()).toEqual([second, first])
    expect([cell(second, 'tr2'), cell(second, 'pl'), cell(second, 'tr')]).toEqual(['2', '$190.00', '3'])
    expect([cell(first, 'pl'), cell(first, 'wr')]).toEqual(['$70.00', '50.00%'])
    expect(row(first).find('[data-testid="pf-sub"]').text()).toMatch(/^\d{4}-\d{2}-\d{2} · a note$/)
    expect(rowsOf(t, 'SELECT list_stats IS NOT NULL AS done FROM portfolios')).toEqual([{ done: 1 }, { done: 1 }])
    expect(byId('pfs-count').text()).toBe('2 portfolios')
  })

  it('shows dots and dashes for a portfolio without members, which never gets figures', async () => {
    const empty = await t.db.createPortfolio('Empty', null, [])
    await mountPage()
    expect([cell(empty, 'pl'), cell(empty, 'tr'), cell(empty, 'wr'), cell(empty, 'pf')]).toEqual(['—', '…', '…', '—'])
    expect(rowsOf(t, 'SELECT list_stats FROM portfolios')).toEqual([{ list_stats: null }])
  })

  it('says so when there is no portfolio at all', async () => {
    await mountPage()
    expect(byId('pfs-empty').text()).toBe(
      'No portfolios yetSelect backtests on the Backtests page and click “Make portfolio”.',
    )
  })

  it('opens a member table from the row or its chevron, keeps it open across a refresh, and names the members', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('Split', null, members([a, { multiplier: 0.333333, filterKind: 'comment', filterValue: '' }], b))
    t.sql.connection().prepare('DELETE FROM reports WHERE id = ?').run(b)
    await mountPage()
    await click(row(p).find('td[data-col="tr2"]'))
    const lines = () => wrapper!.findAll('[data-testid="pf-member"]').map((m) => [m.find('td').text(), m.find('[data-testid="pf-member-name"]').text()])
    expect(lines()).toEqual([
      ['×0.3333', 'Alpha'],
      ['×1', '—'],
    ])
    expect(wrapper!.find('[data-testid="pf-member-filter"]').text()).toBe('—')
    await (wrapper!.vm as unknown as { refresh(): Promise<void> }).refresh()
    await settled(t)
    expect(lines()).toHaveLength(2)
    await click(row(p).find('[data-testid="pf-check"]'))
    expect(lines()).toHaveLength(2)
    await click(row(p).find('[data-testid="pf-expand"]'))
    expect(lines()).toEqual([])
    await click(row(p).find('[data-testid="pf-expand"]'))
    await click(wrapper!.findAll('[data-testid="pf-member-name"]')[0])
    expect(wrapper!.emitted('open')).toEqual([[a]])
    await click(row(p).find('[data-testid="pf-name"]'))
    expect(wrapper!.emitted('openPf')).toEqual([[p]])
    expect(lines()).toHaveLength(2)
  })

  it('sorts by a header and the menu, and shows the menu blank for a key it does not offer', async () => {
    const [a, b] = await library()
    const low = await t.db.createPortfolio('Low', null, members(b))
    const high = await t.db.createPortfolio('High', null, members(a, b))
    await mountPage()
    const head = (col: string) => wrapper!.find(`th[data-col="${col}"]`)
    await click(head('pl'))
    expect([rowIds(), head('pl').text()]).toEqual([[high, low], 'Net profit ↓'])
    await click(head('pl'))
    expect(rowIds()).toEqual([low, high])
    const menu = byId('pfs-sort').element as HTMLSelectElement
    expect(menu.value).toBe('pl')
    await click(head('stab'))
    expect(menu.value).toBe('')
    await byId('pfs-sort').setValue('pf')
    expect(head('pf').text()).toBe('PF ↓')
  })
})

describe('a portfolio list that shows nothing', () => {
  it.each([
    ['a search', 'pfs-search', 'nothing like it'],
    ['the ungrouped rows of a library all in groups', 'pfs-group-filter', '0'],
  ])('says so when %s matches nothing', async (_label, control, value) => {
    const [a] = await library()
    const g = await t.db.createPortfolioGroup('G')
    const p = await t.db.createPortfolio('Mix', null, members(a))
    await t.db.movePortfoliosToGroup([p], g)
    await mountPage()
    expect(byId('pfs-none-shown').exists()).toBe(false)
    await byId(control).setValue(value)
    expect(rowIds()).toEqual([])
    expect(byId('pfs-none-shown').text()).toBe('No portfolios yet')
  })
})

describe('changing portfolios on the list page', () => {
  it('deletes a row after its question, only on yes, and drops it from the selection', async () => {
    const [a] = await library()
    const p = await t.db.createPortfolio('Doomed', null, members(a))
    const q = await t.db.createPortfolio('Kept', null, members(a))
    await mountPage()
    await click(row(p).find('[data-testid="pf-check"]'))
    await click(row(p).find('[data-testid="pf-delete"]'))
    expect(host.asked).toEqual(['Delete portfolio "Doomed"? Backtests themselves stay.'])
    expect(rowIds()).toEqual([q, p])
    host.answer = true
    await click(row(p).find('[data-testid="pf-delete"]'))
    expect(rowIds()).toEqual([q])
    expect(byId('pfs-bulk').exists()).toBe(false)
  })

  it('deletes the selection after asking with its size, hidden rows included', async () => {
    const [a] = await library()
    const g = await t.db.createPortfolioGroup('G')
    const p = await t.db.createPortfolio('P', null, members(a))
    const q = await t.db.createPortfolio('Q', null, members(a))
    const r = await t.db.createPortfolio('R', null, members(a))
    await t.db.movePortfoliosToGroup([p], g)
    await mountPage()
    await click(row(p).find('[data-testid="pf-check"]'))
    await click(row(q).find('[data-testid="pf-check"]'))
    await byId('pfs-group-filter').setValue('0')
    expect(rowIds()).toEqual([r, q])
    host.answer = true
    await click(byId('pfs-delete'))
    expect(host.asked).toEqual(['Delete 2 portfolio(s)? Backtests themselves stay.'])
    expect(rowsOf(t, 'SELECT id FROM portfolios').map((x) => x.id)).toEqual([r])
  })

  it('moves the selection to a group and back to none', async () => {
    const [a] = await library()
    const g = await t.db.createPortfolioGroup('Gold')
    const p = await t.db.createPortfolio('P', null, members(a))
    await mountPage()
    await click(row(p).find('[data-testid="pf-check"]'))
    await byId('pfs-move-target').setValue(String(g))
    await click(byId('pfs-move'))
    expect(wrapper!.findAll('[data-testid="pfs-block"]').map((b) => b.attributes('data-group'))).toEqual(['Gold'])
    await click(row(p).find('[data-testid="pf-check"]'))
    await byId('pfs-move-target').setValue('')
    await click(byId('pfs-move'))
    expect(wrapper!.findAll('[data-testid="pfs-block"]').map((b) => b.attributes('data-group'))).toEqual(['', 'Gold'])
  })

  it('makes, renames and deletes groups, asking before the deletion', async () => {
    const [a] = await library()
    const p = await t.db.createPortfolio('P', null, members(a))
    await mountPage()
    await click(byId('pfs-new-group'))
    await byId('group-name-input').setValue('  Metals ')
    await click(byId('group-save'))
    expect(byId('pfs-count').text()).toBe('1 portfolios · 1 groups')
    await click(byId('pfs-group-rename'))
    await byId('group-name-input').setValue('Gold')
    await click(byId('group-save'))
    expect(rowsOf(t, 'SELECT name FROM portfolio_groups')).toEqual([{ name: 'Gold' }])
    await t.db.movePortfoliosToGroup([p], (rowsOf(t, 'SELECT id FROM portfolio_groups')[0].id as number))
    await (wrapper!.vm as unknown as { refresh(): Promise<void> }).refresh()
    await click(byId('pfs-group-delete'))
    expect(host.asked).toEqual(['Delete group "Gold"? Portfolios will become ungrouped.'])
    expect(rowsOf(t, 'SELECT COUNT(*) AS n FROM portfolio_groups')).toEqual([{ n: 1 }])
    host.answer = true
    await click(byId('pfs-group-delete'))
    expect(rowsOf(t, 'SELECT group_id FROM portfolios')).toEqual([{ group_id: null }])
  })

  it('edits a portfolio in the editor and shows its new figures afterwards', async () => {
    const [a, b] = await library()
    const p = await t.db.createPortfolio('P', 'old', members([a, { multiplier: 2, filterKind: 'symbol', filterValue: 'EURUSD' }]))
    await mountPage()
    expect(cell(p, 'pl')).toBe('$140.00')
    await click(row(p).find('[data-testid="pf-edit"]'))
    const modal = byId('portfolio-modal')
    expect((modal.find('[data-testid="pf-name"]').element as HTMLInputElement).value).toBe('P')
    expect(modal.findAll('[data-testid="pf-composition"] .pf-row')).toHaveLength(1)
    await modal.find(`[data-testid="pf-offers"] [data-report-id="${b}"] input[type="checkbox"]`).setValue(true)
    await click(modal.find('[data-testid="pf-save"]'))
    expect(byId('portfolio-modal').exists()).toBe(false)
    expect([cell(p, 'tr2'), cell(p, 'pl')]).toEqual(['2', '$190.00'])
    expect(rowsOf(t, 'SELECT filter_kind, filter_value FROM portfolio_items ORDER BY sort_order')).toEqual([
      { filter_kind: 'symbol', filter_value: 'EURUSD' },
      { filter_kind: null, filter_value: null },
    ])
  })
})
