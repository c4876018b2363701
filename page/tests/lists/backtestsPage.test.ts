import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import BacktestsPage from '../../src/lists/BacktestsPage.vue'
import type { ReportDb } from '../../src/db/reportDb'
import { largeMt5Report } from '../fixtures/largeMt5Report'
import { readFixture } from '../fixtures/readFixture'
import { numberedDeals, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'
import { dismissImportOutcome } from '../../src/lists/reportImport'
import { deferred } from './deferred'
import { mountView, settled } from './panelHarness'
import { closeDb, useFreshDb } from './testDb'
import { formatAmount } from '../../src/kit/figureFormat'
import { formatWholeMoney } from '../../src/lists/portfolioEditor'
import { SELECT_DEALS_AFTER, SELECT_DEALS_FIRST } from '../../src/db/dealRows'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))

const host = vi.hoisted(() => ({
  files: {} as Record<string, string | (() => Promise<string>)>,
  dialog: null as null | (() => Promise<string | string[] | null>),
  confirm: null as null | ((message: string) => Promise<boolean>),
  opened: 0,
  openedWith: [] as unknown[],
  asked: [] as string[],
}))

vi.mock('../../src/host/invoke', () => ({
  // the core's parts, by character here
  invoke: vi.fn(async (name: string, args: { path: string; offset: number; length: number }) => {
    if (name !== 'read_report_file') throw `Command ${name} not found`
    const file = host.files[args.path]
    if (file === undefined) throw 'Failed to read the report file'
    const text = typeof file === 'string' ? file : await file()
    const next = Math.min(text.length, args.offset + args.length)
    return { text: text.slice(args.offset, next), next, size: text.length }
  }),
}))

vi.mock('../../src/host/dialog', () => ({
  open: vi.fn(async (options: unknown) => {
    host.opened++
    host.openedWith.push(options)
    return host.dialog ? host.dialog() : null
  }),
  confirm: vi.fn(async (message: string) => {
    host.asked.push(message)
    return host.confirm ? host.confirm(message) : false
  }),
}))

let t: TestReportDb
let db: ReportDb
let wrapper: VueWrapper | null = null
let changes = 0
const countChange = () => changes++

type PageApi = { refresh(): Promise<void>; importHtml(): Promise<void> }

async function mountPage() {
  wrapper = await mountView(BacktestsPage, t)
  return wrapper
}

function api(): PageApi {
  return wrapper!.vm as unknown as PageApi
}

// The status lines joined with " · ".
function status() {
  return wrapper!
    .findAll('[data-testid="bts-status-line"]')
    .map((l) => l.text())
    .join(' · ')
}

function names() {
  return wrapper!.findAll('[data-testid="report-name"]').map((b) => b.text())
}

async function addReport(name: string, fields: Parameters<typeof parsedReport>[1] = {}, deals = numberedDeals(4)) {
  const id = await db.insertReport(parsedReport(deals, fields), { name, source: 'import-mt5' })
  // distinct creation times, newest last
  await new Promise((r) => setTimeout(r, 2))
  return id
}

beforeEach(async () => {
  t = await useFreshDb()
  db = t.db
  host.files = {}
  host.dialog = null
  host.confirm = null
  host.opened = 0
  host.asked = []
  changes = 0
  localStorage.clear()
  dismissImportOutcome()
  window.addEventListener('lrv-reports-changed', countChange)
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  window.removeEventListener('lrv-reports-changed', countChange)
  closeDb()
})

describe('the HTML import', () => {
  const mt5 = readFixture('mt5-en.html')
  const mt4 = readFixture('mt4-swap-en.html')

  it.each<[string, Record<string, string | null>, RegExp | string]>([
    ['one MT5 report', { '/r/Trend.HTML': mt5 }, 'Imported: 1'],
    ['an MT5 and an MT4 report', { 'C:\\r\\a.html': mt5, '/r/b.htm': mt4 }, 'Imported: 2'],
    ['a file of neither format', { '/r/notes.html': '<html><body>hello</body></html>' }, /^Imported: 0 · notes\.html: .+/],
    ['an unreadable file among good ones', { '/r/a.html': mt5, '/r/gone.html': null, '/r/c.htm': mt4 }, 'Imported: 2 · gone.html: Failed to read the report file'],
  ])('%s ends with its summary', async (_, files, summary) => {
    for (const [path, text] of Object.entries(files)) if (text !== null) host.files[path] = text
    host.dialog = async () => Object.keys(files)
    await mountPage()
    await api().importHtml()
    if (typeof summary === 'string') expect(status()).toBe(summary)
    else expect(status()).toMatch(summary)
    expect(changes).toBe(1)
    const stored = rowsOf(t, 'SELECT name, source, raw_path FROM reports ORDER BY id')
    const good = Object.entries(files).filter(([path, text]) => text !== null && !path.includes('notes'))
    expect(stored).toEqual(
      good.map(([path, text]) => ({
        name: path.split(/[/\\]/).pop()!.replace(/\.html?$/i, ''),
        source: text === mt4 ? 'import-mt4' : 'import-mt5',
        raw_path: path,
      })),
    )
    expect(names().length).toBe(good.length)
  })

  it('reads a long report in slices, its share of the file moving on the progress bar', async () => {
    host.files['/r/long.html'] = largeMt5Report(3000)
    host.dialog = async () => ['/r/long.html']
    await mountPage()
    const widths = new Set<string>()
    const watch = new MutationObserver(() => {
      const fill = wrapper!.find('[data-testid="import-progress-fill"]')
      if (fill.exists()) widths.add(fill.attributes('style') ?? '')
    })
    watch.observe(wrapper!.element.parentNode!, { subtree: true, attributes: true, childList: true })
    await api().importHtml()
    watch.disconnect()
    expect(status()).toBe('Imported: 1')
    expect(widths.size).toBeGreaterThan(2)
    expect(wrapper!.find('[data-testid="import-progress"]').exists()).toBe(false)
  })

  it('stores the figures of each imported report with it and never reads its deals back', async () => {
    host.files['/r/long.html'] = largeMt5Report(3000)
    host.files['/r/short.html'] = readFixture('mt5-en.html')
    host.dialog = async () => ['/r/long.html', '/r/short.html']
    await mountPage()
    await api().importHtml()
    await settled(t)
    expect(status()).toBe('Imported: 2')
    const dealReads = t.sql.calls.filter((c) => 'query' in c && [SELECT_DEALS_FIRST, SELECT_DEALS_AFTER].includes(c.query))
    expect(dealReads).toEqual([])
    for (const path of ['/r/long.html', '/r/short.html']) {
      const parsed = parseMt5Report(host.files[path] as string)
      const [row] = rowsOf(t, 'SELECT list_stats FROM reports WHERE raw_path = ?', path)
      expect(JSON.parse(row.list_stats as string)).toEqual(computeListStats(pairDeals(parsed.deals), parsed.meta.deposit ?? 0))
    }
    expect(wrapper!.findAll('td[data-col="stab"]').map((c) => c.text())).not.toContain('…')
  })

  it('names the parser errors of a rejected file, joined with "; "', async () => {
    host.files['/r/ru.html'] = readFixture('mt5-ru-utf16le.html')
    host.dialog = async () => ['/r/ru.html']
    await mountPage()
    await api().importHtml()
    expect(status()).toBe('Imported: 0 · ru.html: Settings не распознаны; Таблица Deals пуста или не найдена')
  })

  it('shows "Importing…" on the button and "Importing 1/1…" in the status line for one file', async () => {
    const read = deferred<string>()
    host.files['/r/one.html'] = () => read.promise
    host.dialog = async () => '/r/one.html'
    await mountPage()
    const running = api().importHtml()
    await vi.waitFor(() => expect(status()).toBe('Importing 1/1…'))
    const button = wrapper!.find('[data-testid="import-html"]')
    expect(button.text()).toBe('Importing…')
    expect(button.attributes('disabled')).toBeDefined()
    read.resolve(mt5)
    await running
    expect(button.text()).toBe('Import HTML')
    expect(status()).toBe('Imported: 1')
  })

  it('shows the position of several files on the button', async () => {
    const first = deferred<string>()
    host.files['/r/a.html'] = () => first.promise
    host.files['/r/b.html'] = mt5
    host.dialog = async () => ['/r/a.html', '/r/b.html']
    await mountPage()
    const running = api().importHtml()
    await vi.waitFor(() => expect(wrapper!.find('[data-testid="import-html"]').text()).toBe('Importing 1/2…'))
    first.resolve(mt5)
    await running
    expect(status()).toBe('Imported: 2')
  })

  it('opens the file dialog under the import\'s own title', async () => {
    host.openedWith = []
    host.dialog = async () => null
    await mountPage()
    await api().importHtml()
    expect(host.openedWith).toEqual([expect.objectContaining({ title: 'Import HTML', multiple: true })])
  })

  it('changes nothing and says nothing when the dialog is cancelled', async () => {
    host.dialog = async () => null
    await mountPage()
    await api().importHtml()
    expect(status()).toBe('')
    expect(changes).toBe(0)
    expect(rowsOf(t, 'SELECT id FROM reports')).toEqual([])
  })

  it('refuses a second import while one runs, with the running one shown', async () => {
    const read = deferred<string>()
    host.files['/r/slow.html'] = () => read.promise
    host.dialog = async () => ['/r/slow.html']
    await mountPage()
    const first = api().importHtml()
    await vi.waitFor(() => expect(status()).toBe('Importing 1/1…'))
    await api().importHtml()
    expect(host.opened).toBe(1)
    expect(status()).toBe('Importing 1/1…')
    read.resolve(mt5)
    await first
    expect(rowsOf(t, 'SELECT id FROM reports').length).toBe(1)
  })

  it('keeps an import of an earlier copy of the page running, shown and then listed', async () => {
    const read = deferred<string>()
    host.files['/r/slow.html'] = () => read.promise
    host.dialog = async () => ['/r/slow.html']
    await mountPage()
    const first = api().importHtml()
    await vi.waitFor(() => expect(status()).toBe('Importing 1/1…'))
    wrapper!.unmount()
    await mountPage()
    expect(status()).toBe('Importing 1/1…')
    await api().importHtml()
    expect(host.opened).toBe(1)
    read.resolve(mt5)
    await first
    await vi.waitFor(async () => {
      await flushPromises()
      expect(names()).toEqual(['slow'])
    })
    expect(status()).toBe('Imported: 1')
  })

  it('shows the outcome of an import that ended while the page was left', async () => {
    const read = deferred<string>()
    host.files['/r/slow.html'] = () => read.promise
    host.files['/r/bad.html'] = '<html><body>hello</body></html>'
    host.dialog = async () => ['/r/slow.html', '/r/gone.html', '/r/bad.html']
    await mountPage()
    const first = api().importHtml()
    await vi.waitFor(() => expect(status()).toBe('Importing 1/3…'))
    wrapper!.unmount()
    read.resolve(mt5)
    await first
    await mountPage()
    const lines = wrapper!.findAll('[data-testid="bts-status-line"]')
    expect(lines.map((l) => l.text())).toEqual([
      'Imported: 1',
      'gone.html: Failed to read the report file',
      expect.stringMatching(/^bad\.html: /),
    ])
    expect(lines.map((l) => l.attributes('data-failed'))).toEqual(['false', 'true', 'true'])
    expect(names()).toEqual(['slow'])
    await wrapper!.find('[data-testid="bts-status-dismiss"]').trigger('click')
    expect(status()).toBe('')
    wrapper!.unmount()
    await mountPage()
    expect(status()).toBe('')
  })

  it.each([
    ['this page', false],
    ['an earlier copy of the page', true],
  ])('lists the reports of an import from %s as they are stored, never the empty library', async (_label, leave) => {
    const second = deferred<string>()
    host.files['/r/first.html'] = mt5
    host.files['/r/second.html'] = () => second.promise
    host.dialog = async () => ['/r/first.html', '/r/second.html']
    await mountPage()
    expect(wrapper!.find('[data-testid="bts-empty"]').exists()).toBe(true)
    const running = api().importHtml()
    try {
      await vi.waitFor(() => expect(status()).toBe('Importing 2/2…'))
      if (leave) {
        wrapper!.unmount()
        await mountPage()
      }
      await vi.waitFor(async () => {
        await flushPromises()
        expect(names()).toEqual(['first'])
      })
      expect(wrapper!.find('[data-testid="bts-count"]').text()).toBe('1 backtests')
      expect(wrapper!.find('[data-testid="bts-empty"]').exists()).toBe(false)
    } finally {
      second.resolve(mt5)
      await running
    }
    await vi.waitFor(async () => {
      await flushPromises()
      expect(names()).toEqual(['second', 'first'])
    })
  })

  it('shows a failing file dialog as a failure line until dismissed', async () => {
    host.dialog = async () => {
      throw 'dialog refused'
    }
    await mountPage()
    await api().importHtml()
    const line = wrapper!.find('[data-testid="bts-status-line"]')
    expect([line.text(), line.attributes('data-failed')]).toEqual(['dialog refused', 'true'])
    await wrapper!.find('[data-testid="bts-status-dismiss"]').trigger('click')
    expect(wrapper!.find('[data-testid="bts-status"]').exists()).toBe(false)
  })
})

describe('the list', () => {
  it('asks for its backtests, groups and portfolios at once, and shows its rows once all three answered', async () => {
    await addReport('Alpha')
    const listed = deferred<void>()
    const asked: string[] = []
    const { listReports, listReportGroups, listPortfolios } = db
    db.listReports = async () => {
      asked.push('backtests')
      await listed.promise
      return listReports()
    }
    db.listReportGroups = async () => (asked.push('groups'), listReportGroups())
    db.listPortfolios = async () => (asked.push('portfolios'), listPortfolios())
    await mountPage()
    await flushPromises()
    // the groups and the portfolios are asked while the backtests' read is still under way
    expect(asked).toEqual(['backtests', 'groups', 'portfolios'])
    expect(names()).toEqual([])
    listed.resolve()
    await settled(t)
    expect(names()).toEqual(['Alpha'])
  })

  it('shows its loading state, never the empty one, until the rows arrive', async () => {
    await addReport('Late')
    const held = deferred<void>()
    const listReports = t.db.listReports
    vi.spyOn(t.db, 'listReports').mockImplementation(async () => {
      await held.promise
      return listReports()
    })
    wrapper = mount(BacktestsPage, { global: { plugins: [i18nInstance] } })
    await flushPromises()
    expect(wrapper.find('[data-testid="bts-loading"]').exists()).toBe(true)
    expect(wrapper.find('[data-testid="bts-empty"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="bts-count"]').text()).toBe('…')
    held.resolve()
    await settled(t)
    expect(wrapper.find('[data-testid="bts-loading"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="bts-count"]').text()).toBe('1 backtests')
    expect(names()).toEqual(['Late'])
  })

  it.each([
    ['a search', 'search', 'nothing like it'],
    ['a source', 'source', 'MT4'],
    ['the ungrouped rows of a library all in groups', 'group', '0'],
  ])('says the list is empty when %s matches nothing', async (_label, field, value) => {
    const g = await db.createReportGroup('G')
    const a = await addReport('Alpha')
    await db.moveReportsToGroup([a], g)
    await mountPage()
    expect(wrapper!.find('[data-testid="bts-none-shown"]').exists()).toBe(false)
    const control = { search: '[data-testid="bts-search"]', source: '[data-testid="bts-source"]', group: '[data-testid="bts-group-filter"]' }[field]!
    await wrapper!.find(control).setValue(value)
    expect(wrapper!.findAll('[data-testid="report-name"]')).toHaveLength(0)
    expect(wrapper!.find('[data-testid="bts-none-shown"]').text()).toBe('no backtests')
    expect(wrapper!.find('[data-testid="bts-empty"]').exists()).toBe(false)
  })

  it('shows the empty library and every named group as an empty block', async () => {
    await db.createReportGroup('Beta')
    await db.createReportGroup('Alpha')
    await mountPage()
    expect(wrapper!.find('[data-testid="bts-empty"]').text()).toBe('No backtests yet — run a test or import HTML reports.')
    expect(wrapper!.findAll('[data-testid="group-name"]').map((g) => g.text())).toEqual(['Alpha', 'Beta'])
    expect(wrapper!.findAll('[data-testid="group-empty"]').map((g) => g.text())).toEqual(['no backtests', 'no backtests'])
    expect(wrapper!.find('[data-testid="bts-count"]').text()).toBe('0 backtests · 2 groups')
  })

  it('shows the tester figures at once, then the computed ones, and stores them', async () => {
    const id = await addReport('Filled', { total_net_profit: 999, total_trades: 77 })
    await db.setReportListStats(id, '{not json')
    await mountPage()
    const cells = () => wrapper!.findAll(`tr[data-report-id="${id}"] td[data-col]`).map((c) => [c.attributes('data-col'), c.text()])
    await vi.waitFor(() => expect(Object.fromEntries(cells()).pf).not.toBe('—'))
    const stored = JSON.parse(rowsOf(t, 'SELECT list_stats FROM reports WHERE id = ?', id)[0].list_stats as string)
    expect(Object.fromEntries(cells()).tr).toBe(String(stored.trades))
    expect(Object.fromEntries(cells()).pl).not.toBe('$999.00')
  })

  it('fills a backtest imported while a fill runs once that fill ends', async () => {
    await addReport('Old')
    const held = deferred<void>()
    const getDealsOfReports = t.db.getDealsOfReports
    let calls = 0
    vi.spyOn(t.db, 'getDealsOfReports').mockImplementation(async (ids) => {
      if (calls++ === 0) await held.promise
      return getDealsOfReports(ids)
    })
    host.files['/r/New.html'] = readFixture('mt5-en.html')
    host.dialog = async () => ['/r/New.html']
    await mountPage()
    await api().importHtml()
    await settled(t)
    held.resolve()
    await settled(t)
    const [fresh] = rowsOf(t, "SELECT id, list_stats FROM reports WHERE name = 'New'")
    expect(fresh.list_stats).not.toBeNull()
    expect(wrapper!.find(`tr[data-report-id="${fresh.id}"] td[data-col="wr"]`).text()).not.toBe('…')
  })

  it('shows the stored figures before computing and marks missing ones', async () => {
    await addReport('Raw', { total_net_profit: -1234.5, total_trades: 12 }, [])
    // no deals: the fill stores zero figures, so look before it lands
    const rows = await db.listReports()
    expect(rows[0].profit).toBe(-1234.5)
    const { default: Table } = await import('../../src/lists/BacktestTable.vue')
    const table = mount(Table, {
      global: { plugins: [i18nInstance] },
      props: { rows, stats: new Map(), selected: [], sortKey: 'recent', sortDir: 'desc' },
    })
    const cells = Object.fromEntries(table.findAll('td[data-col]').map((c) => [c.attributes('data-col'), c.text()]))
    expect(cells).toEqual({
      pl: '-$1,234.50',
      tr: '12',
      wr: '…',
      pf: '—',
      stab: '—',
      sym: '…',
      ddusd: '—',
      dd: '…',
      wl: '—',
      retdd: '—',
      avgw: '—',
      avgl: '—',
    })
    expect(table.find('td[data-col="pl"]').classes()).toContain('neg')
  })

  it('filters by search, source and group, and keeps hidden rows selected', async () => {
    const gold = await db.createReportGroup('Gold')
    const a = await addReport('Alpha run', { }, numberedDeals(2))
    const b = await addReport('Beta run', {}, numberedDeals(2))
    await db.moveReportsToGroup([b], gold)
    await mountPage()
    await wrapper!.find(`tr[data-report-id="${a}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-search"]').setValue('beta')
    expect(names()).toEqual(['Beta run'])
    expect(wrapper!.find('[data-testid="bts-bulk"] b').text()).toBe('1')
    await wrapper!.find('[data-testid="bts-search"]').setValue('')
    await wrapper!.find('[data-testid="bts-group-filter"]').setValue('0')
    expect(names()).toEqual(['Alpha run'])
    await wrapper!.find('[data-testid="bts-group-filter"]').setValue(String(gold))
    expect(names()).toEqual(['Beta run'])
    await wrapper!.find('[data-testid="bts-group-filter"]').setValue('')
    await wrapper!.find('[data-testid="bts-source"]').setValue('MT4')
    expect(names()).toEqual([])
    expect(wrapper!.findAll('section.btp-block').length).toBe(0)
  })

  it('sorts by header clicks and by the sort menu', async () => {
    await addReport('b-low', { total_net_profit: 5 }, [])
    await addReport('a-high', { total_net_profit: 50 }, [])
    await addReport('c-mid', { total_net_profit: 20 }, [])
    await mountPage()
    expect(names()).toEqual(['c-mid', 'a-high', 'b-low'])
    const header = () => wrapper!.find('th[data-col="name"]')
    await header().trigger('click')
    expect(names()).toEqual(['c-mid', 'b-low', 'a-high'])
    expect(header().text()).toBe('Strategy Name ↓')
    const menuValue = () => (wrapper!.find('[data-testid="bts-sort"]').element as HTMLSelectElement).value
    const options = () => wrapper!.findAll('[data-testid="bts-sort"] option').map((o) => o.text())
    expect(menuValue()).toBe('name')
    expect(options()).toEqual(['Recent', 'PF ↓', 'Net profit ↓', '% Wins ↓', 'Max DD % ↑', 'Strategy Name ↓'])
    await header().trigger('click')
    expect(names()).toEqual(['a-high', 'b-low', 'c-mid'])
    expect(header().text()).toBe('Strategy Name ↑')
    expect(options()[5]).toBe('Strategy Name ↑')
    await wrapper!.find('th[data-col="pl"]').trigger('click')
    await wrapper!.find('th[data-col="pl"]').trigger('click')
    expect(wrapper!.find('th[data-col="pl"]').text()).toBe('Net profit ↑')
    const menu = wrapper!.find('[data-testid="bts-sort"]')
    expect(menu.findAll('option').map((o) => o.text())).toEqual(['Recent', 'PF ↓', 'Net profit ↓', '% Wins ↓', 'Max DD % ↑'])
    await menu.setValue('pl')
    expect(wrapper!.find('th[data-col="pl"]').text()).toBe('Net profit ↓')
    await menu.setValue('dd')
    expect(wrapper!.find('th[data-col="dd"]').text()).toBe('Max DD % ↑')
  })

  it('moves the selection to a group, and to no group from the placeholder', async () => {
    const gold = await db.createReportGroup('Gold')
    const a = await addReport('A', {}, [])
    const b = await addReport('B', {}, [])
    await mountPage()
    for (const id of [a, b]) await wrapper!.find(`tr[data-report-id="${id}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-move-target"]').setValue(String(gold))
    await wrapper!.find('[data-testid="bts-move"]').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT group_id FROM reports ORDER BY id')).toEqual([{ group_id: gold }, { group_id: gold }])
    expect(wrapper!.find('[data-testid="bts-bulk"]').exists()).toBe(false)
    expect(changes).toBe(1)
    await wrapper!.find(`tr[data-report-id="${a}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-move-target"]').setValue('')
    await wrapper!.find('[data-testid="bts-move"]').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT id, group_id FROM reports ORDER BY id')).toEqual([
      { id: a, group_id: null },
      { id: b, group_id: gold },
    ])
  })

  it('creates and renames a group, keeping a blank name in the dialog', async () => {
    await mountPage()
    await wrapper!.find('[data-testid="new-group"]').trigger('click')
    const dialog = () => wrapper!.find('[data-testid="group-dialog"]')
    expect(dialog().find('h3').text()).toBe('New group')
    await dialog().find('input').setValue('   ')
    await dialog().find('[data-testid="group-save"]').trigger('click')
    expect(dialog().exists()).toBe(true)
    await dialog().find('input').setValue('  Metals ')
    await dialog().find('input').trigger('keydown', { key: 'Enter' })
    await settled(t)
    expect(dialog().exists()).toBe(false)
    expect(rowsOf(t, 'SELECT name FROM report_groups')).toEqual([{ name: 'Metals' }])
    await wrapper!.find('[data-testid="group-rename"]').trigger('click')
    expect(dialog().find('h3').text()).toBe('Rename group')
    expect((dialog().find('input').element as HTMLInputElement).value).toBe('Metals')
    await dialog().find('input').setValue('Gold')
    await dialog().find('[data-testid="group-save"]').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT name FROM report_groups')).toEqual([{ name: 'Gold' }])
    expect(wrapper!.find('[data-testid="group-name"]').text()).toBe('Gold')
    expect(changes).toBe(2)
  })

  it('closes the group dialog and the portfolio editor with Escape, saving nothing', async () => {
    await mountPage()
    await wrapper!.find('[data-testid="new-group"]').trigger('click')
    await wrapper!.find('[data-testid="group-dialog"] input').setValue('Never')
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(wrapper!.find('[data-testid="group-dialog"]').exists()).toBe(false)
    await wrapper!.find('[data-testid="new-portfolio"]').trigger('click')
    expect(wrapper!.find('[data-testid="portfolio-modal"]').exists()).toBe(true)
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await flushPromises()
    expect(wrapper!.find('[data-testid="portfolio-modal"]').exists()).toBe(false)
    expect(rowsOf(t, 'SELECT name FROM report_groups')).toEqual([])
    expect(changes).toBe(0)
  })

  it('shows report names and group names as text, never as markup', async () => {
    const group = await db.createReportGroup('<b id="g">bold</b>')
    const id = await addReport('<img src=x onerror="window.hit=1">', { }, [])
    await db.moveReportsToGroup([id], group)
    await mountPage()
    expect(wrapper!.find('img').exists()).toBe(false)
    expect(wrapper!.find('#g').exists()).toBe(false)
    expect(names()).toEqual(['<img src=x onerror="window.hit=1">'])
  })
})

describe('confirmations', () => {
  it('deletes the selection only after a yes', async () => {
    const a = await addReport('A', {}, numberedDeals(2))
    const b = await addReport('B', {}, numberedDeals(2))
    await mountPage()
    for (const id of [a, b]) await wrapper!.find(`tr[data-report-id="${id}"] input`).setValue(true)
    const answer = deferred<boolean>()
    host.confirm = () => answer.promise
    await wrapper!.find('[data-testid="bts-delete"]').trigger('click')
    await settled(t)
    expect(host.asked).toEqual(['Delete 2 backtest(s)? This cannot be undone.'])
    expect(rowsOf(t, 'SELECT id FROM reports').length).toBe(2)
    answer.resolve(false)
    await settled(t)
    expect(rowsOf(t, 'SELECT id FROM reports').length).toBe(2)
    expect(wrapper!.find('[data-testid="bts-bulk"] b').text()).toBe('2')
    expect(changes).toBe(0)
    host.confirm = async () => true
    await wrapper!.find('[data-testid="bts-delete"]').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT id FROM reports')).toEqual([])
    expect(rowsOf(t, 'SELECT id FROM deals')).toEqual([])
    expect(wrapper!.find('[data-testid="bts-bulk"]').exists()).toBe(false)
    expect(changes).toBe(1)
  })

  it('deletes a group only after a yes, and its backtests become ungrouped', async () => {
    const gold = await db.createReportGroup('Gold')
    const id = await addReport('A', {}, [])
    await db.moveReportsToGroup([id], gold)
    await mountPage()
    const answer = deferred<boolean>()
    host.confirm = () => answer.promise
    await wrapper!.find('[data-testid="group-delete"]').trigger('click')
    await settled(t)
    expect(host.asked).toEqual(['Delete group "Gold"? Backtests will become ungrouped.'])
    expect(rowsOf(t, 'SELECT id FROM report_groups').length).toBe(1)
    answer.resolve(false)
    await settled(t)
    expect(rowsOf(t, 'SELECT id FROM report_groups').length).toBe(1)
    host.confirm = async () => true
    await wrapper!.find('[data-testid="group-delete"]').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT id FROM report_groups')).toEqual([])
    expect(rowsOf(t, 'SELECT group_id FROM reports')).toEqual([{ group_id: null }])
    expect(wrapper!.findAll('[data-testid="group-name"]').length).toBe(0)
  })
  it('leaves no menu on a group it deleted', async () => {
    const gold = await db.createReportGroup('Gold')
    const id = await addReport('A', {}, [])
    await db.moveReportsToGroup([id], gold)
    await mountPage()
    await wrapper!.find('[data-testid="bts-group-filter"]').setValue(String(gold))
    await wrapper!.find(`tr[data-report-id="${id}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-move-target"]').setValue(String(gold))
    host.confirm = async () => true
    await wrapper!.find('[data-testid="group-delete"]').trigger('click')
    await settled(t)
    expect(names()).toEqual(['A'])
    expect((wrapper!.find('[data-testid="bts-group-filter"]').element as HTMLSelectElement).value).toBe('')
    await wrapper!.find('[data-testid="bts-move"]').trigger('click')
    await settled(t)
    expect(rowsOf(t, 'SELECT group_id FROM reports')).toEqual([{ group_id: null }])
  })
})

describe('making a portfolio', () => {
  it('opens the editor with the selection ticked and counts the new portfolio', async () => {
    const a = await addReport('A', {}, [])
    const b = await addReport('B', {}, [])
    await mountPage()
    await wrapper!.find(`tr[data-report-id="${b}"] input`).setValue(true)
    await wrapper!.find(`tr[data-report-id="${a}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-make-portfolio"]').trigger('click')
    const modal = wrapper!.find('[data-testid="portfolio-modal"]')
    await modal.find('[data-testid="pf-name"]').setValue('Pair')
    await modal.find('[data-testid="pf-save"]').trigger('click')
    await settled(t)
    expect(wrapper!.find('[data-testid="portfolio-modal"]').exists()).toBe(false)
    expect(rowsOf(t, 'SELECT report_id, sort_order FROM portfolio_items ORDER BY sort_order')).toEqual([
      { report_id: b, sort_order: 0 },
      { report_id: a, sort_order: 1 },
    ])
    expect(wrapper!.find('[data-testid="bts-count"]').text()).toBe('2 backtests · 1 portfolios')
    expect(wrapper!.find('[data-testid="bts-bulk"]').exists()).toBe(false)
    expect(changes).toBe(0)
  })
})

describe('the portfolio editor’s offers', () => {
  it.each([
    ['without a profit line', { total_net_profit: undefined }],
    ['with the tester’s own profit', {}],
  ])('show a backtest %s with the figure computed from its trades, as its row does', async (_label, stats) => {
    const id = await addReport('Run', stats as Parameters<typeof parsedReport>[1], numberedDeals(6))
    await mountPage()
    const [{ list_stats: text }] = rowsOf(t, 'SELECT list_stats FROM reports WHERE id = ?', id)
    const pl = JSON.parse(String(text)).pl as number
    expect(wrapper!.find(`tr[data-report-id="${id}"] td[data-col="pl"]`).text()).toBe(formatAmount(pl))
    await wrapper!.find(`tr[data-report-id="${id}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-make-portfolio"]').trigger('click')
    const offer = wrapper!.find(`[data-testid="pf-offers"] [data-report-id="${id}"] [data-testid="pf-offer-profit"]`)
    expect(offer.text()).toBe(formatWholeMoney(pl))
  })

  it.each([
    ['EUR', '€'],
    ['JPY', '¥'],
    ['USD', '$'],
    [null, '$'],
  ])('show a %s backtest\'s profit in its account currency', async (currency, sign) => {
    const report = parsedReport(numberedDeals(6))
    const id = await db.insertReport({ ...report, meta: { ...report.meta, currency } }, { name: 'Run', source: 'import-mt5' })
    await mountPage()
    await wrapper!.find(`tr[data-report-id="${id}"] input`).setValue(true)
    await wrapper!.find('[data-testid="bts-make-portfolio"]').trigger('click')
    const offer = wrapper!.find(`[data-testid="pf-offers"] [data-report-id="${id}"] [data-testid="pf-offer-profit"]`)
    expect(offer.text()).toMatch(new RegExp(`^-?\\${sign}\\d`))
  })
})
