// The portfolio list page against the loopback cloud: the cloud block, the upload of the
// selection and the import of a cloud portfolio.
import type { VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Cloud } from '../../src/cloud/cloudService'
import { dismissPortfolioImportLine } from '../../src/cloud/portfolioImportLine'
import { members, storeBacktest } from '../support/portfolioFixtures'
import { rowsOf, type TestReportDb } from '../support/storedReports'
import { KEY, openTestCloud, type TestCloud } from '../cloud/testCloud'
import { mountView, settled } from './panelHarness'
import { closeDb, useFreshDb } from './testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))
const holder = vi.hoisted(() => ({ cloud: null as Cloud | null }))
vi.mock('../../src/cloud/cloud', () => ({
  get cloud() {
    return holder.cloud
  },
}))
vi.mock('../../src/host/dialog', () => ({ confirm: vi.fn(async () => false) }))

const { default: PortfoliosPage } = await import('../../src/lists/PortfoliosPage.vue')

const HOSTILE = '<img src=x onerror=alert(1)>'

let t: TestReportDb
let c: TestCloud
let wrapper: VueWrapper | null = null

beforeEach(async () => {
  t = await useFreshDb()
  c = await openTestCloud({ db: t })
  holder.cloud = c.cloud
  localStorage.clear()
  dismissPortfolioImportLine()
})

afterEach(async () => {
  wrapper?.unmount()
  wrapper = null
  await c.close()
  closeDb()
})

const byId = (id: string) => wrapper!.find(`[data-testid="${id}"]`)
const row = (id: number) => wrapper!.find(`[data-testid="pf-row"][data-portfolio-id="${id}"]`)
const status = () => byId('pfs-status-line').text()

async function click(el: ReturnType<typeof byId>) {
  await el.trigger('click')
  await settled(t)
}

async function connect() {
  expect(await c.cloud.refreshAccount()).toBe(true)
  await c.cloud.refreshCloudPortfolios(true)
}

function cloudBacktest(hash: string) {
  return { name: hash, source_type: 'mt5', content_hash: hash, settings: { ea_name: 'Web' }, results: {}, deals: [] }
}

describe('the cloud block of the portfolio page', () => {
  it('shows only with an account and the toggle on; the upload waits for an account', async () => {
    c.credentials.value = null
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha')
    const p = await t.db.createPortfolio('P', null, members(a))
    wrapper = await mountView(PortfoliosPage, t)
    await click(row(p).find('[data-testid="pf-check"]'))
    expect(byId('pfs-upload-cloud').attributes('disabled')).toBeDefined()
    expect(byId('cloud-block').exists()).toBe(false)

    c.credentials.value = KEY
    await connect()
    await settled(t)
    expect(byId('pfs-upload-cloud').attributes('disabled')).toBeUndefined()
    expect(byId('cloud-empty').text()).toBe('No cloud portfolios that aren’t already local.')
    await click(byId('pfs-show-cloud'))
    expect(byId('cloud-block').exists()).toBe(false)
    await click(byId('pfs-show-cloud'))
    expect(byId('cloud-block').exists()).toBe(true)
  })

  it('uploads the selection member by member, counts the linked and the failed, and marks the uploaded', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha')
    const b = await storeBacktest(t, [{ profit: -4, day: 1 }], 10000, 'Beta')
    const pair = await t.db.createPortfolio('Pair', null, members(a, b))
    const empty = await t.db.createPortfolio('Hollow', null, [])
    const solo = await t.db.createPortfolio('Solo', null, members(b))
    const linked = await t.db.createPortfolio('Linked', null, members(a))
    await t.db.setPortfolioCloudId(linked, 900)
    await connect()
    wrapper = await mountView(PortfoliosPage, t)
    for (const id of [pair, empty, linked, solo]) await click(row(id).find('[data-testid="pf-check"]'))

    const release = c.server.hold('POST', '/backtests')
    await byId('pfs-upload-cloud').trigger('click')
    await c.server.arrived('POST', '/backtests')
    await vi.waitFor(() => expect(status()).toBe('Portfolio 1/3 “Pair”: Alpha (1/2)…'))
    expect(byId('pfs-upload-cloud').text()).toBe('Uploading…')
    expect(byId('pfs-upload-cloud').attributes('disabled')).toBeDefined()
    release()
    await vi.waitFor(() => expect(byId('pfs-bulk').exists()).toBe(false))
    await settled(t)
    expect(status()).toBe('Portfolios uploaded: 2 · already in cloud: 1 · failed: 1 (Hollow: Hollow: portfolio is empty)')
    expect(c.server.requests('POST', '/portfolios')).toHaveLength(2)
    const marked = wrapper!.findAll('[data-testid="pf-cloud"]').map((m) => m.element.closest('tr')!.getAttribute('data-portfolio-id'))
    expect(marked.map(Number).sort()).toEqual([pair, solo, linked].sort())
    expect(rowsOf(t, 'SELECT name FROM portfolios WHERE cloud_id IS NULL')).toEqual([{ name: 'Hollow' }])
  })

  it('says so and sends nothing when every selected portfolio is in the cloud already', async () => {
    const a = await storeBacktest(t, [{ profit: 10, day: 0 }], 10000, 'Alpha')
    const p = await t.db.createPortfolio('P', null, members(a))
    await t.db.setPortfolioCloudId(p, 900)
    await connect()
    wrapper = await mountView(PortfoliosPage, t)
    await click(row(p).find('[data-testid="pf-check"]'))
    await click(byId('pfs-upload-cloud'))
    expect(status()).toBe('All selected portfolios are already in the cloud.')
    expect(c.server.requests('POST', '/backtests')).toHaveLength(0)
    expect(byId('pfs-bulk').exists()).toBe(true)
    await click(byId('pfs-status-dismiss'))
    expect(byId('pfs-status').exists()).toBe(false)
  })

  it('imports a cloud portfolio with its members once, also across leaving the page, names as text', async () => {
    const x = c.server.addBacktest(KEY, cloudBacktest('x')).cloud_id
    const y = c.server.addBacktest(KEY, cloudBacktest('y')).cloud_id
    const pf = c.server.addPortfolio(KEY, {
      name: HOSTILE,
      description: HOSTILE,
      content_hash: 'pf',
      items: [
        { cloud_backtest_id: x, multiplier: 1, sort_order: 0 },
        { cloud_backtest_id: y, multiplier: 2, sort_order: 1 },
      ],
    }).cloud_id
    await connect()
    wrapper = await mountView(PortfoliosPage, t)
    const cloudRow = () => wrapper!.find(`[data-testid="cloud-row"][data-cloud-id="${pf}"]`)
    expect(cloudRow().find('[data-testid="cloud-name"]').text()).toBe(HOSTILE)
    expect(cloudRow().find('[data-testid="cloud-description"]').text()).toBe(HOSTILE)
    expect(wrapper.find('img').exists()).toBe(false)

    const release = c.server.hold('GET', `/backtests/${y}`)
    await cloudRow().find('[data-testid="cloud-import"]').trigger('click')
    await c.server.arrived('GET', `/backtests/${y}`)
    expect(status()).toBe(`Importing “${HOSTILE}”: member 2/2…`)

    // left and opened again while the import runs: the row stays locked and a click does nothing
    wrapper.unmount()
    wrapper = await mountView(PortfoliosPage, t)
    const button = cloudRow().find('[data-testid="cloud-import"]')
    expect(button.attributes('disabled')).toBeDefined()
    expect(button.find('.spin').exists()).toBe(true)
    await cloudRow().find('[data-testid="cloud-name"]').trigger('click')
    expect(c.server.requests('GET', `/portfolios/${pf}`)).toHaveLength(1)

    release()
    await vi.waitFor(() => expect(cloudRow().exists()).toBe(false))
    await settled(t)
    expect(rowsOf(t, 'SELECT name, cloud_id FROM portfolios')).toEqual([{ name: HOSTILE, cloud_id: pf }])
    expect(rowsOf(t, 'SELECT multiplier FROM portfolio_items ORDER BY sort_order')).toEqual([{ multiplier: 1 }, { multiplier: 2 }])
    expect(wrapper.find('[data-testid="pf-name"]').text()).toBe(HOSTILE)
    expect(wrapper.find('img').exists()).toBe(false)
    expect(status()).toBe(`Imported from cloud: ${HOSTILE}`)
  })

  it.each([
    ['fails', 503, 'Away: busy', 1, 0],
    ['succeeds', 200, 'Imported from cloud: Away', 2, 1],
  ])('keeps the word of an import that %s while the page is away, and the members it brought', async (_name, code, line, reports, portfolios) => {
    const x = c.server.addBacktest(KEY, cloudBacktest('x')).cloud_id
    const y = c.server.addBacktest(KEY, cloudBacktest('y')).cloud_id
    const pf = c.server.addPortfolio(KEY, {
      name: 'Away',
      content_hash: 'away',
      items: [
        { cloud_backtest_id: x, multiplier: 1, sort_order: 0 },
        { cloud_backtest_id: y, multiplier: 1, sort_order: 1 },
      ],
    }).cloud_id
    await connect()
    wrapper = await mountView(PortfoliosPage, t)
    const release = c.server.hold('GET', `/backtests/${y}`, code === 200 ? {} : { status: code, body: { error: 'busy' } })
    await wrapper.find(`[data-cloud-id="${pf}"] [data-testid="cloud-import"]`).trigger('click')
    await c.server.arrived('GET', `/backtests/${y}`)

    wrapper.unmount()
    wrapper = null
    release()
    await vi.waitFor(() => expect(c.cloud.isCloudImportRunning('portfolio', pf)).toBe(false))
    await settled(t)
    expect(rowsOf(t, 'SELECT count(*) AS n FROM reports')[0].n).toBe(reports)
    expect(rowsOf(t, 'SELECT count(*) AS n FROM portfolios')[0].n).toBe(portfolios)

    wrapper = await mountView(PortfoliosPage, t)
    expect(status()).toBe(line)
    expect(byId('pfs-status-line').attributes('data-failed')).toBe(String(code !== 200))
    await click(byId('pfs-status-dismiss'))
    expect(byId('pfs-status').exists()).toBe(false)
  })

  it('shows a failed import after the name and keeps the row', async () => {
    const pf = c.server.addPortfolio(KEY, { name: 'Broken', content_hash: 'b', items: [] }).cloud_id
    await connect()
    wrapper = await mountView(PortfoliosPage, t)
    await click(wrapper.find(`[data-cloud-id="${pf}"] [data-testid="cloud-import"]`))
    await vi.waitFor(() => expect(status()).toBe('Broken: Broken: portfolio is empty'))
    expect(byId('pfs-status-line').attributes('data-failed')).toBe('true')
    expect(wrapper.find(`[data-cloud-id="${pf}"]`).exists()).toBe(true)
  })
})
