import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import DukaLoaderPage from '../../src/history/DukaLoaderPage.vue'
import type { DukaCoverage } from '../../src/instruments/dukaRecords'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { discovery, type TerminalInstance } from '../../src/terminal/terminalDiscovery'
import { callsOf, host, resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const shown = vi.hoisted(() => ({ messages: [] as string[] }))
vi.mock('../../src/host/dialog', () => ({
  message: vi.fn(async (text: string) => void shown.messages.push(text)),
  confirm: vi.fn(async () => true),
  save: vi.fn(async () => null),
}))

const H = Date.UTC(2024, 2, 4, 10) / 1000
const data: DukaCoverage = { hours_cached: 1, hours_with_data: 1, bytes_on_disk: 2048, first_unix: H, last_unix: H }
const empty: DukaCoverage = { hours_cached: 0, hours_with_data: 0, bytes_on_disk: 0, first_unix: null, last_unix: null }

const A: TerminalInstance = {
  platform: 'mt5',
  data_dir: '/appdata/A',
  install_dir: '/brokers/Northwind',
  terminal_exe: '/brokers/Northwind/terminal64.exe',
  broker_hint: 'Northwind MT5',
  installed: true,
  has_tester: true,
}

let wrapper: VueWrapper | null = null
let running: boolean
// the run of ours that holds the running terminal; none: the trader's
let own: object | null
let instances: TerminalInstance[]

const settle = () => vi.advanceTimersByTimeAsync(0)

async function mountPage() {
  wrapper = mount(DukaLoaderPage, { global: { plugins: [i18nInstance] }, attachTo: document.body })
  await settle()
  return wrapper
}

async function openDialog() {
  const w = await mountPage()
  await w.get('[data-symbol="EURUSD"] [data-testid="row-mt5"]').trigger('click')
  await settle()
  return w
}

const find = (testid: string) => wrapper!.find(`[data-testid="${testid}"]`)

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  localStorage.setItem('lrv.duka.dir', '/cache')
  // the major pairs alone keep the page small
  localStorage.setItem('lrv.duka.groupFilter', 'major')
  discovery.value = null
  shown.messages = []
  running = false
  own = null
  instances = [A, { ...A, data_dir: '/appdata/B', broker_hint: null }]
  resetHost({
    duka_progress: () => [],
    duka_coverage: (args) => (args.symbol === 'EURUSD' && args.kind === 'ticks' ? data : empty),
    discover_mt5: () => ({ instances, common_files: null }),
    list_accounts: () => [{ login: '1234567', server: 'FakeBroker-Demo', last_seen_ms: 1 }],
    terminal_holder: () => (running ? (own ?? { holder: 'trader' }) : null),
    close_terminal: () => true,
    read_symbols_export: () => null,
    mt5_import_history: () => ({ pid: 8, started_at_ms: 1 }),
    mt5_import_status: () => null,
    mt5_import_stage: () => 'symbol ready, opening csv',
  })
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  vi.useRealTimers()
})

describe('the import dialog', () => {
  it('opens from a row with cached data only', async () => {
    const w = await mountPage()
    expect(w.get('[data-symbol="GBPUSD"] [data-testid="row-mt5"]').attributes('disabled')).toBeDefined()
    const button = w.get('[data-symbol="EURUSD"] [data-testid="row-mt5"]')
    expect(button.text()).toBe('MT5')
    expect(button.attributes('title')).toBe('Export directly to MT5 (custom symbol)')
    await button.trigger('click')
    await settle()
    expect(find('mt5-dialog').find('.modal-title').text()).toBe('Export to MetaTrader 5')
    expect(find('mt5-dialog').find('.duka-dialog-sub').text()).toBe('EURUSD → EURUSD.lrv')
  })

  it('shows the terminals, the account picker, the custom name and the instrument\'s digits', async () => {
    await openDialog()
    expect(find('mt5-terminal').findAll('option').map((o) => o.text())).toEqual(['Northwind MT5', '/appdata/B'])
    expect((find('mt5-terminal').element as HTMLSelectElement).value).toBe('/appdata/A')
    expect(find('mt5-account').find('.tree-picker-display').text()).toBe("Terminal's current account")
    expect(find('mt5-reference').find('.tree-picker-display').text()).toBe('EURUSD')
    expect(find('mt5-symbol-name').text()).toBe('EURUSD.lrv')
    await find('mt5-suffix').setValue('_x')
    expect(find('mt5-symbol-name').text()).toBe('EURUSD_x')
    expect(find('mt5-instrument-digits').text()).toBe('EURUSD: 5')
    expect(find('mt5-kind-m1').attributes('disabled')).toBeDefined()
    expect(find('mt5-kind-ticks').classes()).toContain('active')
    expect((find('mt5-from').element as HTMLInputElement).value).toBe('2024-03-04')
    expect((find('mt5-gmt').element as HTMLSelectElement).value).toBe('2')
    expect(find('mt5-run').attributes('disabled')).toBeUndefined()
    expect(find('mt5-abort').exists()).toBe(false)
    expect(find('mt5-status').exists()).toBe(false)
  })

  it('without MT5 terminals shows the single empty entry and disables both buttons', async () => {
    instances = []
    await openDialog()
    expect(find('mt5-terminal').findAll('option').map((o) => o.text())).toEqual(['No MT5 terminals found'])
    expect(find('mt5-run').attributes('disabled')).toBeDefined()
    expect(find('mt5-refresh-symbols').attributes('disabled')).toBeDefined()
  })

  it('a running terminal shows the warning row and disables the export and the symbol refresh', async () => {
    running = true
    await openDialog()
    expect(find('mt5-terminal-running').text()).toContain('Close the MT5 terminal before export — it is already running.')
    expect(find('mt5-close-terminal').text()).toBe('Close terminal')
    expect(find('mt5-run').attributes('disabled')).toBeDefined()
    expect(find('mt5-refresh-symbols').attributes('disabled')).toBeDefined()
    running = false
    await find('mt5-close-terminal').trigger('click')
    await vi.advanceTimersByTimeAsync(1500)
    expect(callsOf('close_terminal')).toEqual([{ terminalExe: A.terminal_exe }])
    expect(find('mt5-terminal-running').exists()).toBe(false)
    expect(find('mt5-run').attributes('disabled')).toBeUndefined()
  })

  it('a terminal busy with a test of this program shows that test and offers nothing that ends it', async () => {
    running = true
    own = { holder: 'test', pid: 41, data_dir: A.data_dir }
    await openDialog()
    expect(find('mt5-terminal-running').text()).toBe('Test is running, please wait…')
    expect(find('mt5-close-terminal').exists()).toBe(false)
    expect(find('mt5-run').attributes('disabled')).toBeDefined()
    // the terminal poll keeps it so
    await vi.advanceTimersByTimeAsync(4000)
    expect(find('mt5-close-terminal').exists()).toBe(false)
    expect(callsOf('close_terminal')).toEqual([])
    // the other folder of the same executable: its running process is that test's, never one to close
    await find('mt5-terminal').setValue('/appdata/B')
    await settle()
    expect(find('mt5-terminal-running').text()).toBe('Test is running, please wait…')
    expect(find('mt5-close-terminal').exists()).toBe(false)
    // the test over, the user's terminal left running may be closed
    own = null
    await vi.advanceTimersByTimeAsync(2000)
    expect(find('mt5-terminal-running').text()).toContain('Close the MT5 terminal before export — it is already running.')
    expect(find('mt5-close-terminal').exists()).toBe(true)
  })

  it.each([
    ['an M1 export', 'm1_export', 'Exporting M1 history (terminal is starting)…'],
    ['a symbol export', 'symbols_export', 'Exporting symbols: compiling script and starting terminal…'],
    ['a history import', 'history_import', 'Importing history into MT5…'],
  ] as const)(
    'a terminal held by %s of this program (another view or instance) shows that run and offers nothing that ends it',
    async (_, kind, text) => {
      running = true
      own = { holder: 'script', run: kind, over: false }
      await openDialog()
      expect(find('mt5-terminal-running').text()).toBe(text)
      expect(find('mt5-close-terminal').exists()).toBe(false)
      expect(find('mt5-run').attributes('disabled')).toBeDefined()
      expect(find('mt5-refresh-symbols').attributes('disabled')).toBeDefined()
      // the terminal poll keeps it so
      await vi.advanceTimersByTimeAsync(4000)
      expect(find('mt5-terminal-running').text()).toBe(text)
      expect(find('mt5-close-terminal').exists()).toBe(false)
      // the run ends: the terminal it leaves running may be closed, as the user's
      own = { holder: 'script', run: kind, over: true }
      await vi.advanceTimersByTimeAsync(2000)
      expect(find('mt5-terminal-running').text()).toContain('Close the MT5 terminal before export — it is already running.')
      expect(find('mt5-close-terminal').exists()).toBe(true)
      expect(callsOf('close_terminal')).toEqual([])
    },
  )

  it('an Export pressed while a script run of this program holds the terminal names that run and closes nothing', async () => {
    await openDialog()
    // the run starts elsewhere after the last poll
    running = true
    own = { holder: 'script', run: 'm1_export', over: false }
    await find('mt5-run').trigger('click')
    await settle()
    expect(shown.messages).toEqual(['Exporting M1 history (terminal is starting)…'])
    expect(callsOf('mt5_import_history')).toEqual([])
    expect(find('mt5-terminal-running').text()).toBe('Exporting M1 history (terminal is starting)…')
    expect(find('mt5-close-terminal').exists()).toBe(false)
    expect(callsOf('close_terminal')).toEqual([])
  })

  it('while importing shows the status line and "Abort", which ends it', async () => {
    await openDialog()
    await find('mt5-run').trigger('click')
    await settle()
    expect(find('mt5-status').text()).toBe('Importing history into MT5…')
    expect(find('mt5-run').attributes('disabled')).toBeDefined()
    await vi.advanceTimersByTimeAsync(1000)
    expect(find('mt5-status').text()).toBe('Importing history into MT5… — symbol ready, opening csv')
    expect(find('mt5-status').attributes('data-tone')).toBe('running')
    await find('mt5-abort').trigger('click')
    expect(find('mt5-abort').exists()).toBe(false)
    expect(find('mt5-status').text()).toBe('Import aborted (terminal closed or stalled)')
    expect(find('mt5-status').attributes('data-tone')).toBe('warning')
    expect(shown.messages).toEqual([])
  })

  it('closes on the backdrop and on "Cancel"; nothing is asked after the page is gone', async () => {
    const w = await openDialog()
    await find('mt5-dialog').trigger('click')
    expect(find('mt5-dialog').exists()).toBe(false)
    await w.get('[data-symbol="EURUSD"] [data-testid="row-mt5"]').trigger('click')
    await settle()
    await find('mt5-run').trigger('click')
    await settle()
    await find('mt5-dialog').get('[data-testid="dialog-cancel"]').trigger('click')
    expect(find('mt5-dialog').exists()).toBe(false)
    await w.get('[data-symbol="EURUSD"] [data-testid="row-mt5"]').trigger('click')
    await settle()
    expect(find('mt5-abort').exists()).toBe(false)
    wrapper!.unmount()
    wrapper = null
    const calls = host.calls.length
    await vi.advanceTimersByTimeAsync(20_000)
    expect(host.calls.length).toBe(calls)
  })
})
