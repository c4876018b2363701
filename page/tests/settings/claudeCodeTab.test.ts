import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { existsSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'
import { closeDb, useFreshDb } from '../lists/testDb'
import { openFileHost, type FileHost } from './fileHost'

const holder = vi.hoisted(() => ({ host: null as FileHost | null, picked: null as string | null }))
vi.mock('../../src/host/invoke', () => ({ invoke: (name: string, args?: Record<string, unknown>) => holder.host!.invoke(name, args) }))
vi.mock('../../src/host/dialog', () => ({ open: vi.fn(async () => holder.picked) }))
vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

const { default: ClaudeCodeTab } = await import('../../src/settings/ClaudeCodeTab.vue')

let host: FileHost
let t: TestReportDb
let w: VueWrapper
let clipboard: string[]
let clipboardFails: boolean

beforeEach(async () => {
  host = openFileHost()
  holder.host = host
  holder.picked = null
  t = await useFreshDb()
  clipboard = []
  clipboardFails = false
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: {
      writeText: async (text: string) => {
        if (clipboardFails) throw new Error('denied')
        clipboard.push(text)
      },
    },
  })
  i18nInstance.global.locale.value = 'en'
  w = mount(ClaudeCodeTab, { global: { plugins: [i18nInstance] } })
})
afterEach(() => {
  w.unmount()
  vi.useRealTimers()
  closeDb()
  host.close()
})

const el = (id: string) => w.get(`[data-testid="${id}"]`)
const shown = (id: string) => w.find(`[data-testid="${id}"]`).exists()

// Lets the database's answers arrive until `done` holds.
async function settled(done: () => boolean) {
  for (let i = 0; i < 200 && !done(); i++) {
    await flushPromises()
    await new Promise((r) => setTimeout(r, 0))
  }
  expect(done()).toBe(true)
}

describe('the Claude Code tab', () => {
  it('sets up the working folder and shows where it is', async () => {
    expect(w.find('[data-testid="cc-launch-done"]').exists()).toBe(false)
    await el('cc-launch').trigger('click')
    await flushPromises()
    const folder = join(host.documents, 'Lorvane Studio - Claude Code')
    expect(el('cc-launch-done').findAll('div').map((d) => d.text())).toEqual([
      'Folder ready:',
      folder,
      'Run "claude" there in a terminal.',
    ])
    expect(existsSync(join(folder, 'CLAUDE.md'))).toBe(true)
    expect(host.opened).toEqual([folder])

    host.fail['plugin:opener|open_path'] = 'cannot start xdg-open: No such file or directory'
    await el('cc-launch').trigger('click')
    expect(el('cc-launch').attributes('disabled')).toBeDefined()
    await flushPromises()
    expect(el('cc-launch-error').text()).toBe('cannot start xdg-open: No such file or directory')
    expect(el('cc-launch').attributes('disabled')).toBeUndefined()
  })

  it('lists the commands and copies each, the check mark going back after 1.5 s', async () => {
    expect(w.findAll('[data-testid="cc-command-text"]').map((c) => c.text())).toEqual([
      'lrv-studio list',
      'lrv-studio show <id>',
      'lrv-studio portfolio <id1,id2,...>',
      'lrv-studio optimize all --objective maxRetDd',
      'lrv-studio save-portfolio --name "Mix" --items "1:1,2:0.5"',
    ])
    expect(w.findAll('[data-testid="cc-command"]')[0].text()).toContain('List all loaded backtests with metrics.')
    expect(el('cc-objectives').text()).toBe('Objectives: maxProfit · minBalDd · maxPf · maxRetDd · minCorr')
    expect(el('cc-copy-cmd_list').attributes('title')).toBe('Copy')

    vi.useFakeTimers()
    const copied = () => w.findAll('[data-copied="yes"]').map((b) => b.attributes('data-testid'))
    await el('cc-copy-cmd_save').trigger('click')
    await vi.advanceTimersByTimeAsync(1000)
    await el('cc-copy-cmd_list').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(clipboard).toEqual(['lrv-studio save-portfolio --name "Mix" --items "1:1,2:0.5"', 'lrv-studio list'])
    expect(copied()).toEqual(['cc-copy-cmd_list'])
    await vi.advanceTimersByTimeAsync(1499)
    expect(copied()).toEqual(['cc-copy-cmd_list'])
    await vi.advanceTimersByTimeAsync(1)
    expect(copied()).toEqual([])

    clipboardFails = true
    await el('cc-copy-cmd_show').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(copied()).toEqual([])
  })

  it('imports a proposal picked by hand after the review', async () => {
    const found = await t.db.insertReport(parsedReport(), { name: '<b>Grid</b>' })
    const file = join(host.documents, 'proposed_portfolio.json')
    writeFileSync(
      file,
      JSON.stringify({
        kind: 'lrv-studio.portfolio-proposal',
        name: 'Claude <mix>',
        items: [
          { report_id: 98, multiplier: 1 },
          { report_id: found, multiplier: 1.5 },
          { report_id: 99, multiplier: 1 },
        ],
      }),
    )
    holder.picked = file
    await el('cc-import-pick').trigger('click')
    await settled(() => shown('cc-review'))
    expect(el('cc-review-name').text()).toBe('Claude <mix>')
    expect(w.findAll('[data-testid="cc-review-item"]').map((r) => r.text())).toEqual(['<b>Grid</b>×1.5'])
    expect(el('cc-review-missing').text()).toBe('Not found locally (skipped): 98, 99')
    expect(el('cc-import-accept').text()).toBe('Create portfolio')
    await el('cc-import-accept').trigger('click')
    expect(el('cc-import-accept').text()).toBe('…')
    await settled(() => shown('cc-import-message'))
    expect(el('cc-import-message').text()).toBe('Portfolio from Claude Code created.')
    expect(w.find('[data-testid="cc-review"]').exists()).toBe(false)
    expect(rowsOf(t, 'SELECT p.name, i.report_id, i.multiplier FROM portfolios p JOIN portfolio_items i ON i.portfolio_id = p.id')).toEqual([
      { name: 'Claude <mix>', report_id: found, multiplier: 1.5 },
    ])
    expect(existsSync(file)).toBe(true)
  })

  it('shows a proposal of missing backtests without letting it be created, and the reader errors', async () => {
    const file = join(host.documents, 'p.json')
    writeFileSync(file, JSON.stringify({ kind: 'lrv-studio.portfolio-proposal', name: 'Gone', items: [{ report_id: 5, multiplier: 1 }] }))
    holder.picked = file
    await el('cc-import-pick').trigger('click')
    await settled(() => shown('cc-review'))
    expect(el('cc-review-missing').text()).toBe('Not found locally (skipped): 5')
    expect(el('cc-import-accept').attributes('disabled')).toBeDefined()

    writeFileSync(file, '[1, 2')
    await el('cc-import-pick').trigger('click')
    await settled(() => shown('cc-import-message'))
    expect(el('cc-import-message').text()).toBe('Файл не является корректным JSON.')
    // the proposal under review stays
    expect(el('cc-review-name').text()).toBe('Gone')
  })
})
