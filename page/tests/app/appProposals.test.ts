// The frame's proposal watcher and dialog over real files and a real database.
import '../support/matchMedia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { existsSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { ProposalEvent } from '../../src/settings/proposalRecords'
import { parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'
import { closeDb, useFreshDb } from '../lists/testDb'
import { openFileHost, type FileHost } from '../settings/fileHost'

const holder = vi.hoisted(() => ({ host: null as FileHost | null, pages: 0 }))
vi.mock('../../src/host/invoke', () => ({ invoke: (name: string, args?: Record<string, unknown>) => holder.host!.invoke(name, args) }))
vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

const { default: App } = await import('../../src/app/App.vue')
const { startProposalWatcher, stopProposalWatcher } = await import('../../src/settings/proposalWatcher')

// The list page stands in as an empty block that counts how often it is built.
const BacktestsPageStub = defineComponent({
  name: 'BacktestsPage',
  setup() {
    holder.pages++
    return () => h('div', { 'data-testid': 'backtests-page' })
  },
})

let host: FileHost
let t: TestReportDb
let w: VueWrapper | null
let folder: string

beforeEach(async () => {
  host = openFileHost()
  holder.host = host
  host.answers = { discover_mt5: () => ({ instances: [], common_files: null }), read_symbols_export: () => null }
  holder.pages = 0
  folder = join(host.documents, 'Lorvane Studio - Claude Code')
  mkdirSync(folder)
  t = await useFreshDb()
  localStorage.clear()
  localStorage.setItem('lrv.section', 'backtests')
})
afterEach(() => {
  w?.unmount()
  w = null
  stopProposalWatcher()
  closeDb()
  host.close()
  localStorage.clear()
})

function mountApp() {
  w = mount(App, { global: { plugins: [i18nInstance], stubs: { BacktestsPage: BacktestsPageStub } }, attachTo: document.body })
  return w
}

async function settled(done: () => boolean) {
  for (let i = 0; i < 500 && !done(); i++) {
    await flushPromises()
    await new Promise((r) => setTimeout(r, 0))
  }
  expect(done()).toBe(true)
}

const dialogShown = () => w!.find('[data-testid="proposal-dialog"]').exists()
const file = (name: string) => join(folder, name)

// Whether the watcher was stopped: a new start runs a pass that takes the file waiting there.
async function watcherWasStopped(): Promise<boolean> {
  writeFileSync(file('proposed_backtest.json'), JSON.stringify({ kind: 'lrv-studio.backtest-proposal', name: 'B', source_report_id: 1, filter: { kind: 'symbol', keep: ['X'] } }))
  const seen: ProposalEvent[] = []
  const reads = () => host.calls.filter((c) => c.name === 'plugin:fs|read_text_file').length
  const before = reads()
  startProposalWatcher(async (e) => (seen.push(e), false))
  // a running watcher would read the file on its next pass, 2.5 s away; a new one reads it at once
  await settled(() => seen.length > 0 || reads() > before)
  await flushPromises()
  return seen.length > 0
}

describe('the frame with the proposal watcher', () => {
  it('shows a proposal found in the folder and, on "Создать", creates it and builds the list pages anew', async () => {
    const report = await t.db.insertReport(parsedReport(), { name: 'Grid run' })
    writeFileSync(
      file('proposed_portfolio.json'),
      JSON.stringify({ kind: 'lrv-studio.portfolio-proposal', name: '<b>x</b>', items: [{ report_id: report, multiplier: 1.5 }, { report_id: 77, multiplier: 1 }] }),
    )
    mountApp()
    await settled(dialogShown)
    expect(existsSync(file('proposed_portfolio.json'))).toBe(false)
    expect(w!.get('[data-testid="proposal-name"]').text()).toBe('<b>x</b>')
    expect(w!.get('[data-testid="proposal-missing"]').text()).toBe('Не найдены локально: 77')
    const built = holder.pages
    await w!.get('[data-testid="proposal-create"]').trigger('click')
    await settled(() => !dialogShown())
    expect(holder.pages).toBe(built + 1)
    expect(rowsOf(t, 'SELECT name, description FROM portfolios')).toEqual([{ name: '<b>x</b>', description: 'Imported from Claude Code' }])

    w!.unmount()
    w = null
    expect(await watcherWasStopped()).toBe(true)
  })

  it('declines both proposals with "Отклонить" and creates nothing', async () => {
    const report = await t.db.insertReport(parsedReport(), {})
    writeFileSync(file('proposed_portfolio.json'), JSON.stringify({ kind: 'lrv-studio.portfolio-proposal', name: 'P', items: [{ report_id: report, multiplier: 1 }] }))
    writeFileSync(
      file('proposed_backtest.json'),
      JSON.stringify({ kind: 'lrv-studio.backtest-proposal', name: 'B', source_report_id: report, filter: { kind: 'symbol', keep: ['EURUSD'] } }),
    )
    mountApp()
    await settled(() => !existsSync(file('proposed_backtest.json')))
    expect(w!.get('[data-testid="proposal-title"]').text()).toBe('Предложен портфель')
    await w!.get('[data-testid="proposal-decline"]').trigger('click')
    expect(dialogShown()).toBe(false)
    expect(rowsOf(t, 'SELECT (SELECT COUNT(*) FROM portfolios) AS p, (SELECT COUNT(*) FROM reports) AS r')).toEqual([{ p: 0, r: 1 }])
  })

  it('starts no watcher when it is gone before its start steps end', async () => {
    mountApp()
    w!.unmount()
    w = null
    await settled(() => host.calls.some((c) => c.name === 'discover_mt5'))
    await flushPromises()
    expect(await watcherWasStopped()).toBe(true)
  })
})
