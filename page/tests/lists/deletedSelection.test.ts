// A deleted backtest or portfolio leaves every stored selection, wherever it was deleted, so that a
// row stored later under the same id (the database hands out the highest id again) is not ticked.
import type { VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import BacktestsPage from '../../src/lists/BacktestsPage.vue'
import PortfoliosPage from '../../src/lists/PortfoliosPage.vue'
import ReportsBottomPanel from '../../src/lists/ReportsBottomPanel.vue'
import { members, storeBacktest } from '../support/portfolioFixtures'
import type { TestReportDb } from '../support/storedReports'
import { mountView, settled } from './panelHarness'
import { closeDb, useFreshDb } from './testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))
vi.mock('../../src/host/dialog', () => ({ confirm: vi.fn(async () => true), open: vi.fn(async () => null) }))

let t: TestReportDb
const mounted: VueWrapper[] = []

beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
})

afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount()
  closeDb()
})

async function mountOf(component: Parameters<typeof mountView>[0], props: Record<string, unknown> = {}) {
  const w = await mountView(component, t, props)
  mounted.push(w)
  return w
}

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null')

function boxOf(w: VueWrapper, id: number) {
  return w.find<HTMLInputElement>(`[data-testid="bottom-row"][data-id="${id}"] [data-testid="bottom-check"]`)
}

async function tickInPanel(w: VueWrapper, id: number) {
  await boxOf(w, id).setValue(true)
}

async function bulkDelete(w: VueWrapper, rowSelector: string, checkbox: string, deleteId: string) {
  await w.find(`${rowSelector} ${checkbox}`).setValue(true)
  await w.find(`[data-testid="${deleteId}"]`).trigger('click')
  await settled(t)
}

describe('a deleted backtest', () => {
  it.each([
    ['with the panel gone', false],
    ['with the panel still shown', true],
  ])('deleted on the list page %s is not ticked when a new backtest takes its id', async (_label, panelStays) => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha')
    const b = await storeBacktest(t, [{ profit: 20, day: 1 }], 10000, 'Beta')
    const panel = await mountOf(ReportsBottomPanel, { activeId: null })
    await tickInPanel(panel, a)
    await tickInPanel(panel, b)
    if (!panelStays) panel.unmount()
    const page = await mountOf(BacktestsPage)
    await bulkDelete(page, `tr[data-report-id="${b}"]`, 'input[type="checkbox"]', 'bts-delete')
    expect(stored('lrv.bt.selectedIds')).toEqual([a])

    const c = await storeBacktest(t, [{ profit: 30, day: 2 }], 10000, 'Gamma')
    expect(c).toBe(b)
    const fresh = await mountOf(ReportsBottomPanel, { activeId: null })
    expect(boxOf(fresh, c).element.checked).toBe(false)
    expect(boxOf(fresh, a).element.checked).toBe(true)
    if (panelStays) {
      await boxOf(panel, a).setValue(false)
      expect(stored('lrv.bt.selectedIds')).toEqual([])
    }
  })

  it('deleted in one bottom panel leaves the ticks of the other', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha', 'tester')
    const b = await storeBacktest(t, [{ profit: 20, day: 1 }], 10000, 'Beta', 'tester')
    const under = await mountOf(ReportsBottomPanel, { activeId: null })
    const tester = await mountOf(ReportsBottomPanel, { activeId: null, sourceFilter: 'tester', hideModeBtn: true })
    await tickInPanel(under, a)
    await tickInPanel(under, b)
    await boxOf(tester, b).setValue(false)
    await boxOf(tester, b).setValue(true)
    await under.find('[data-testid="bottom-delete"]').trigger('click')
    await settled(t)
    expect(stored('lrv.bt.selectedIds')).toEqual([])
    await storeBacktest(t, [{ profit: 30, day: 2 }], 10000, 'Gamma', 'tester')
    window.dispatchEvent(new Event('lrv-reports-changed'))
    await settled(t)
    expect(tester.findAll('[data-testid="bottom-check"]').map((c) => (c.element as HTMLInputElement).checked)).toEqual([false])
  })
})

describe('a deleted portfolio', () => {
  async function twoPortfolios() {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha')
    const p = await t.db.createPortfolio('One', null, members(a))
    const q = await t.db.createPortfolio('Two', null, members(a))
    return { a, p, q }
  }

  it.each([
    ['the bulk bar', 'pfs-delete'],
    ['its row', 'pf-delete'],
  ])('deleted on the portfolio page from %s leaves the stored ticks', async (_label, button) => {
    const { a, p, q } = await twoPortfolios()
    localStorage.setItem('lrv.pf.selectedIds', JSON.stringify([p, q]))
    const page = await mountOf(PortfoliosPage)
    if (button === 'pfs-delete') await bulkDelete(page, `[data-portfolio-id="${q}"]`, '[data-testid="pf-check"]', 'pfs-delete')
    else {
      await page.find(`[data-portfolio-id="${q}"] [data-testid="pf-delete"]`).trigger('click')
      await settled(t)
    }
    expect(stored('lrv.pf.selectedIds')).toEqual([p])
    const r = await t.db.createPortfolio('Three', null, members(a))
    expect(r).toBeGreaterThan(q)
    const panel = await mountOf(ReportsBottomPanel, { activeId: null, contentMode: 'portfolios' })
    expect(boxOf(panel, r).element.checked).toBe(false)
    expect(boxOf(panel, p).element.checked).toBe(true)
  })
})
