import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, reactive, ref, type EffectScope } from 'vue'
import { coverageKey } from '../../src/history/coverage'
import type { DukaCoverage } from '../../src/instruments/dukaRecords'
import type { ImportStatus } from '../../src/history/importCommands'
import { catalogInstruments } from '../../src/instruments/instrumentCatalog'
import { useHistoryImport, type HistoryImport } from '../../src/history/useHistoryImport'
import { discovery, type TerminalInstance } from '../../src/terminal/terminalDiscovery'
import type { SymbolList } from '../../src/terminal/testerRecords'
import { deferred } from '../lists/deferred'
import { callNames, callsOf, host, resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const shown = vi.hoisted(() => ({ messages: [] as Array<{ text: string; kind?: string }> }))
vi.mock('../../src/host/dialog', () => ({
  message: vi.fn(async (text: string, options: { kind?: string } = {}) => void shown.messages.push({ text, ...options })),
}))

const EURUSD = catalogInstruments.find((i) => i.duka === 'EURUSD')!
const D4 = Date.UTC(2024, 2, 4) / 1000
const START_MS = Date.UTC(2025, 0, 10, 12)
// the import's launch names its run, as the core does: its start, raised past the last run's
const IMPORT_RUN = START_MS - 1999

function terminal(id: string, fields: Partial<TerminalInstance> = {}): TerminalInstance {
  return {
    platform: 'mt5',
    data_dir: `/appdata/${id}`,
    install_dir: `/brokers/${id}`,
    terminal_exe: `/brokers/${id}/terminal64.exe`,
    broker_hint: id,
    installed: true,
    has_tester: true,
    ...fields,
  }
}

const A = terminal('A')
const withData: DukaCoverage = { hours_cached: 2, hours_with_data: 2, bytes_on_disk: 99, first_unix: D4 + 36000, last_unix: D4 + 86400 + 50400 }
const noData: DukaCoverage = { hours_cached: 0, hours_with_data: 0, bytes_on_disk: 0, first_unix: null, last_unix: null }

function symbolList(names: string[], login: string | null = null): SymbolList {
  return { server: 'Demo', login, symbols: names.map((name) => ({ name, path: `Forex\\${name}`, watch: true })), mtime_ms: 1 }
}

let scope: EffectScope
let imp: HistoryImport
let destDir: ReturnType<typeof ref<string>>
let coverage: Map<string, DukaCoverage>
let instances: TerminalInstance[]
let running: boolean
let doneFile: { run: number; status: ImportStatus } | null
let stage: string | null
let brokerList: SymbolList | null

const settle = () => vi.advanceTimersByTimeAsync(0)
const seconds = (n: number) => vi.advanceTimersByTimeAsync(n * 1000)

function make() {
  scope = effectScope()
  destDir = ref('/cache')
  coverage = reactive(new Map<string, DukaCoverage>())
  coverage.set(coverageKey('EURUSD', 'm1'), withData)
  coverage.set(coverageKey('EURUSD', 'ticks'), withData)
  imp = scope.run(() =>
    useHistoryImport({
      destDir: destDir as never,
      coverage,
      refreshCoverage: async (i, kind) => {
        const answer = (await host.handlers.duka_coverage!({ symbol: i.duka, kind })) as DukaCoverage
        coverage.set(coverageKey(i.duka, kind), answer)
      },
    }),
  )!
}

async function opened() {
  imp.openImportDialog(EURUSD)
  await settle()
}

function doneAt(status: ImportStatus, run = IMPORT_RUN) {
  doneFile = { run, status }
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(START_MS)
  localStorage.clear()
  localStorage.setItem('lrv.duka.gmt', '3')
  localStorage.setItem('lrv.duka.dst', 'eu')
  discovery.value = null
  shown.messages = []
  instances = [A, terminal('B')]
  running = false
  doneFile = null
  stage = null
  brokerList = symbolList(['GBPUSD', 'EURUSD.c'], '1234567')
  resetHost({
    duka_coverage: () => withData,
    discover_mt5: () => ({ instances, common_files: null }),
    list_accounts: () => [{ login: '1234567', server: 'Demo', last_seen_ms: 1 }],
    terminal_running: () => running,
    terminal_holder: () => (running ? { holder: 'trader' } : null),
    close_terminal: () => {
      running = false
      return true
    },
    read_symbols_export: () => brokerList,
    start_symbols_export: () => ({ pid: 7, started_at_ms: 1 }),
    mt5_import_history: () => ({ pid: 8, started_at_ms: IMPORT_RUN }),
    mt5_import_status: (args) => (doneFile && doneFile.run === args.minMtimeMs ? doneFile.status : null),
    mt5_import_stage: () => stage,
  })
  make()
})

afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

describe('opening the dialog', () => {
  it('fills the dialog from the cache, the stored settings, discovery and the cached broker list', async () => {
    await opened()
    expect(imp.open.value).toBe(true)
    expect(imp.form.kind.value).toBe('m1')
    expect([imp.form.from.value, imp.form.to.value]).toEqual(['2024-03-04', '2024-03-05'])
    expect([imp.form.gmt.value, imp.form.dst.value, imp.form.force.value]).toEqual(['3', 'eu', false])
    expect(localStorage.getItem('lrv.duka.mt5term')).toBe(A.data_dir)
    expect(imp.target.accounts.value.map((a) => a.login)).toEqual(['1234567'])
    expect(callsOf('read_symbols_export')).toEqual([{ minMtimeMs: 0, expectLogin: null, terminalExe: A.terminal_exe }])
    expect(imp.target.reference.value).toBe('EURUSD.c')
    expect(imp.target.manualSymbol.value).toBe('EURUSD')
  })

  it("starts the digits at each instrument's own while none is stored, and stores only what is typed", async () => {
    const USDJPY = catalogInstruments.find((i) => i.duka === 'USDJPY')!
    await opened()
    expect(imp.form.digits.value).toBe('5')
    imp.closeImportDialog()
    imp.openImportDialog(USDJPY)
    await settle()
    expect(imp.form.digits.value).toBe('3')
    expect(localStorage.getItem('lrv.duka.mt5digits.USDJPY')).toBeNull()
    imp.typeDigits('2')
    imp.closeImportDialog()
    // What was typed for USDJPY stays USDJPY's: EURUSD starts at its own.
    await opened()
    expect(imp.form.digits.value).toBe('5')
    expect(localStorage.getItem('lrv.duka.mt5digits.EURUSD')).toBeNull()
    imp.typeDigits('4')
    imp.closeImportDialog()
    imp.openImportDialog(USDJPY)
    await settle()
    expect(imp.form.digits.value).toBe('2')
    expect(localStorage.getItem('lrv.duka.mt5digits.USDJPY')).toBe('2')
    expect(localStorage.getItem('lrv.duka.mt5digits.EURUSD')).toBe('4')
  })

  it('reads no instrument from the single value stored before digits were kept per instrument', async () => {
    localStorage.setItem('lrv.duka.mt5digits', '3')
    scope.stop()
    make()
    await opened()
    expect(imp.form.digits.value).toBe('5')
  })

  it('keeps a stored terminal that is not discovered and chooses none', async () => {
    localStorage.setItem('lrv.duka.mt5term', '/appdata/Gone')
    scope.stop()
    make()
    await opened()
    expect(localStorage.getItem('lrv.duka.mt5term')).toBe('/appdata/Gone')
    expect(imp.target.chosenTerminal.value).toBeNull()
    expect(imp.canRun.value).toBe(false)
    expect(imp.target.canRefresh.value).toBe(false)
    expect(callsOf('list_accounts')).toEqual([])
  })

  it('without MT5 terminals offers nothing to run', async () => {
    instances = [terminal('X', { platform: 'mt4' })]
    await opened()
    expect(imp.target.terminals.value).toEqual([])
    expect(imp.target.accounts.value).toEqual([])
    expect(imp.canRun.value).toBe(false)
    expect(imp.target.canRefresh.value).toBe(false)
  })

  it('opens on ticks when only ticks are cached, with the dates of the ticks', async () => {
    host.handlers.duka_coverage = (args) => (args.kind === 'm1' ? noData : { ...withData, last_unix: D4 + 36000 })
    coverage.set(coverageKey('EURUSD', 'm1'), noData)
    await opened()
    expect(imp.form.kind.value).toBe('ticks')
    expect([imp.form.from.value, imp.form.to.value]).toEqual(['2024-03-04', '2024-03-04'])
  })
})

describe('the terminal check', () => {
  it('asks every 2 s while the dialog is open, shows a running terminal and stops on close', async () => {
    await opened()
    const first = callsOf('terminal_holder').length
    expect(first).toBeGreaterThan(0)
    await vi.advanceTimersByTimeAsync(1999)
    expect(callsOf('terminal_holder')).toHaveLength(first)
    running = true
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('terminal_holder')).toHaveLength(first + 1)
    expect(new Set(callsOf('terminal_holder').map((a) => a.terminalExe))).toEqual(new Set([A.terminal_exe]))
    expect(imp.target.terminalIsRunning.value).toBe(true)
    expect(imp.canRun.value).toBe(false)
    expect(imp.target.canRefresh.value).toBe(false)
    imp.closeImportDialog()
    const calls = host.calls.length
    await seconds(20)
    expect(host.calls.length).toBe(calls)
  })

  it('"Close terminal" closes it and checks again 1.5 s later', async () => {
    running = true
    await opened()
    expect(imp.target.terminalIsRunning.value).toBe(true)
    // the poll's next check would come too late to show the change
    host.handlers.terminal_holder = () => null
    const closing = imp.target.closeRunningTerminal()
    await settle()
    expect(callsOf('close_terminal')).toEqual([{ terminalExe: A.terminal_exe }])
    imp.target.terminalIsRunning.value = true
    await vi.advanceTimersByTimeAsync(1499)
    expect(imp.target.terminalIsRunning.value).toBe(true)
    await vi.advanceTimersByTimeAsync(1)
    await closing
    expect(imp.target.terminalIsRunning.value).toBe(false)
    expect(imp.canRun.value).toBe(true)
  })

  it('shows the error of a failing "Close terminal"', async () => {
    host.handlers.close_terminal = () => {
      throw 'powershell not found'
    }
    await opened()
    await imp.target.closeRunningTerminal()
    expect(shown.messages).toEqual([{ text: 'powershell not found' }])
  })

  it('drops an answer for a terminal that is no longer chosen', async () => {
    await opened()
    const slow = deferred<unknown>()
    host.handlers.terminal_holder = () => slow.promise
    await seconds(2)
    imp.target.terminal.value = '/appdata/B'
    host.handlers.terminal_holder = () => null
    await settle()
    slow.resolve({ holder: 'trader' })
    await settle()
    expect(imp.target.terminalIsRunning.value).toBe(false)
  })

  it('makes no call after the page is gone', async () => {
    await opened()
    scope.stop()
    const calls = host.calls.length
    await seconds(20)
    expect(host.calls.length).toBe(calls)
  })
})

describe('the broker symbol refresh', () => {
  it('exports, closes only its own terminal and picks the reference 1.2 s later', async () => {
    brokerList = null
    await opened()
    expect(imp.target.reference.value).toBe('EURUSD')
    const done = imp.target.refreshBrokerSymbols()
    await settle()
    brokerList = symbolList(['EURUSDm', 'XAUUSD'])
    await seconds(2)
    expect(callsOf('start_symbols_export')).toEqual([
      { terminalExe: A.terminal_exe, dataDir: A.data_dir, login: '', server: '', manualSymbol: 'EURUSD' },
    ])
    expect(callsOf('close_terminal')).toEqual([{ terminalExe: A.terminal_exe, pid: 7 }])
    expect(imp.target.reference.value).toBe('EURUSD')
    await seconds(1.2)
    await done
    expect(imp.target.reference.value).toBe('EURUSDm')
    expect(imp.target.manualShown.value).toBe(false)
  })

  it('is refused while the terminal runs and never ends it', async () => {
    running = true
    await opened()
    await imp.target.refreshBrokerSymbols()
    expect(callsOf('start_symbols_export')).toEqual([])
    expect(callsOf('close_terminal')).toEqual([])
  })

  it('shows the manual row when the export brings no symbol, and remembers the typed symbol per server', async () => {
    localStorage.setItem('lrv.manualSymbolMap', '{"Other":"GOLD"}')
    brokerList = null
    await opened()
    imp.target.account.value = '1234567|Demo'
    await settle()
    const done = imp.target.refreshBrokerSymbols()
    await settle()
    brokerList = symbolList([], '1234567')
    await seconds(2)
    expect(imp.target.manualShown.value).toBe(true)
    await seconds(1.2)
    await done
    imp.target.manualSymbol.value = 'EURUSD.x'
    void imp.target.refreshBrokerSymbols()
    await settle()
    expect(localStorage.getItem('lrv.manualSymbolMap')).toBe('{"Other":"GOLD","Demo":"EURUSD.x"}')
    expect(callsOf('start_symbols_export').at(-1)).toMatchObject({ login: '1234567', server: 'Demo', manualSymbol: 'EURUSD.x' })
  })
})

describe('runImport', () => {
  async function run() {
    await imp.runImport()
    await settle()
  }

  it('goes from "Launching terminal…" through the stages to the script\'s message', async () => {
    localStorage.setItem('lrv.duka.mt5digits.EURUSD', '')
    scope.stop()
    make()
    await opened()
    const history = deferred<unknown>()
    host.handlers.mt5_import_history = () => history.promise
    const started = imp.runImport()
    await settle()
    expect(imp.status.value).toBe('Launching terminal…')
    expect(imp.importing.value).toBe(true)
    history.resolve({ pid: 8, started_at_ms: IMPORT_RUN })
    await started
    expect(imp.status.value).toBe('Importing history into MT5…')
    expect(callsOf('mt5_import_history')).toEqual([
      {
        terminalExe: A.terminal_exe,
        dataDir: A.data_dir,
        destDir: '/cache',
        dukaSymbol: 'EURUSD',
        symbolName: 'EURUSD.lrv',
        group: 'Dukascopy',
        reference: 'EURUSD.c',
        digits: 5,
        kind: 'm1',
        fromUnix: D4,
        toUnix: D4 + 2 * 86400 - 1,
        gmtOffset: 3,
        dst: 'eu',
        force: false,
        login: null,
        server: null,
      },
    ])
    stage = 'writing bars'
    running = true
    await seconds(1)
    expect(imp.status.value).toBe('Importing history into MT5… — writing bars')
    doneAt({ done: true, ok: true, message: 'OK ticks 8 (bars auto from ticks)' })
    await seconds(1)
    expect(imp.importing.value).toBe(false)
    expect(imp.status.value).toBe('OK ticks 8 (bars auto from ticks)')
    expect(imp.statusTone.value).toBe('ok')
    expect(shown.messages).toEqual([{ text: 'Done: OK ticks 8 (bars auto from ticks)' }])
  })

  it("asks for the done file of the launch's own run, never another run's", async () => {
    await opened()
    doneAt({ done: true, ok: true, message: 'OK ticks 1' }, IMPORT_RUN - 1)
    await run()
    expect(callsOf('mt5_import_status')).toEqual([])
    await seconds(3)
    expect(callsOf('mt5_import_status')[0]).toEqual({ minMtimeMs: IMPORT_RUN, terminalExe: A.terminal_exe })
    expect(imp.importing.value).toBe(true)
    doneAt({ done: true, ok: true, message: 'OK ticks 2' })
    await seconds(1)
    expect(imp.status.value).toBe('OK ticks 2')
  })

  it('reads the broker list again without a login 800 ms after a success', async () => {
    localStorage.setItem('lrv.duka.mt5acc', '1234567|Demo')
    scope.stop()
    make()
    await opened()
    await run()
    brokerList = symbolList(['EURUSD.lrv', 'EURUSD.c'])
    doneAt({ done: true, ok: true, message: 'OK ticks 2' })
    await seconds(1)
    const reads = callsOf('read_symbols_export').length
    await vi.advanceTimersByTimeAsync(799)
    expect(callsOf('read_symbols_export')).toHaveLength(reads)
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('read_symbols_export').at(-1)).toEqual({ minMtimeMs: 0, expectLogin: null, terminalExe: A.terminal_exe })
    expect(imp.target.symbols.symbols.value.map((s) => s.name)).toContain('EURUSD.lrv')
    expect(callsOf('mt5_import_history')[0]).toMatchObject({ login: '1234567', server: 'Demo' })
  })

  it.each([
    [{ done: true, ok: false, message: 'ERROR: CustomSymbolCreate failed 5304' }, 'error', 'Import error: ERROR: CustomSymbolCreate failed 5304', false],
    [{ done: true, ok: false, message: 'OK ticks 8 (errors r=0 t=1 last=5310)' }, 'warning', 'Import error: OK ticks 8 (errors r=0 t=1 last=5310)', true],
    [{ done: true, ok: false, message: '' }, 'error', 'Import error: ', false],
  ])('a done text %j shows as %s', async (status, tone, text, reread) => {
    await opened()
    await run()
    doneAt(status)
    await seconds(1)
    expect(imp.statusTone.value).toBe(tone)
    expect(imp.status.value).toBe(status.message)
    expect(shown.messages).toEqual([{ text, kind: tone }])
    const reads = callsOf('read_symbols_export').length
    await seconds(1)
    expect(callsOf('read_symbols_export').length > reads).toBe(reread)
  })

  it.each([
    [
      'a terminal without its executable',
      () => (discovery.value = { instances: [terminal('A', { terminal_exe: null })], common_files: null }),
      'terminal64.exe not found for this terminal',
    ],
    ['no cache folder', () => (destDir.value = ''), 'Download folder not set (Settings → Dukascopy)'],
    ['a running terminal', () => (running = true), 'Close the MT5 terminal before export — it is already running.'],
    ['no cached data', () => (host.handlers.duka_coverage = () => noData), 'No downloaded data to export.'],
    ['a start after the end', () => void (imp.form.from.value = '2024-03-06'), 'Invalid date range'],
  ])('%s shows its message and leaves the dialog idle', async (_name, arrange, text) => {
    await opened()
    arrange()
    await run()
    expect(shown.messages).toEqual([{ text }])
    expect(imp.importing.value).toBe(false)
    expect(imp.status.value).toBe('')
    await seconds(5)
    expect(callsOf('mt5_import_status')).toEqual([])
    expect(callsOf('mt5_import_history')).toEqual([])
  })

  it.each([
    'MQL5 compilation failed (no .ex5 produced)',
    'invalid symbol name "EURUSD.нов": it may hold only Latin letters, digits and ".", "_", "&", "#"',
  ])('the core refusing the start (%s) shows its error at once and stays in the dialog', async (text) => {
    await opened()
    host.handlers.mt5_import_history = () => {
      throw text
    }
    await run()
    expect(shown.messages).toEqual([{ text, kind: 'error' }])
    expect(imp.importing.value).toBe(false)
    expect(imp.status.value).toBe(text)
    expect(imp.statusTone.value).toBe('error')
    await seconds(5)
    expect(callsOf('mt5_import_status')).toEqual([])
  })

  it('a refused start shows the warning row at once', async () => {
    await opened()
    running = true
    await run()
    expect(imp.target.terminalIsRunning.value).toBe(true)
  })

  it('the terminal check makes no call while an import is watched', async () => {
    await opened()
    await run()
    running = true
    const before = callsOf('terminal_running').length
    await seconds(10)
    expect(imp.target.terminalIsRunning.value).toBe(false)
    // the watch's own checks only, one a tick
    expect(callsOf('terminal_running').length - before).toBe(callsOf('mt5_import_status').length)
  })

  it('a terminal that was running and is gone on three ticks aborts with a message', async () => {
    await opened()
    await run()
    running = true
    await seconds(1)
    running = false
    await seconds(3)
    expect(imp.importing.value).toBe(false)
    expect(imp.status.value).toBe('Import aborted (terminal closed or stalled)')
    expect(shown.messages).toEqual([{ text: 'Import aborted (terminal closed or stalled)', kind: 'warning' }])
  })

  it('a terminal that dies at its start, never seen running, aborts with a message', async () => {
    host.handlers.backtest_status = () => ({ running: false, found_report: null, test_finished: false, log_tail: null })
    await opened()
    await run()
    await seconds(2)
    expect(imp.importing.value).toBe(true)
    await seconds(1)
    expect(imp.importing.value).toBe(false)
    expect(shown.messages).toEqual([{ text: 'Import aborted (terminal closed or stalled)', kind: 'warning' }])
    expect(callsOf('backtest_status')[0]).toMatchObject({ pid: 8 })
  })

  it('waits for a terminal whose start takes 8 s while its process lives, and finishes the import', async () => {
    host.handlers.backtest_status = () => ({ running: true, found_report: null, test_finished: false, log_tail: null })
    await opened()
    await run()
    await seconds(8)
    running = true
    await seconds(4)
    expect(imp.importing.value).toBe(true)
    expect(shown.messages).toEqual([])
  })

  it('keeps watching a long import that gives no news for half an hour', async () => {
    await opened()
    await run()
    running = true
    await seconds(1800)
    expect(imp.status.value).toBe('Importing history into MT5…')
    expect(imp.importing.value).toBe(true)
    expect(shown.messages).toEqual([])
  })

  it('"Abort" stops the watch without a message and without closing the terminal', async () => {
    await opened()
    await run()
    running = true
    await seconds(2)
    imp.abortImport()
    expect(imp.importing.value).toBe(false)
    expect(imp.status.value).toBe('Import aborted (terminal closed or stalled)')
    const calls = callsOf('mt5_import_status').length
    await seconds(10)
    expect(callsOf('mt5_import_status')).toHaveLength(calls)
    expect(shown.messages).toEqual([])
    expect(callsOf('close_terminal')).toEqual([])
  })

  it('closing the dialog while watching ends the import as "Abort" does', async () => {
    await opened()
    await run()
    await seconds(2)
    imp.closeImportDialog()
    expect(imp.importing.value).toBe(false)
    const calls = host.calls.length
    doneAt({ done: true, ok: true, message: 'OK ticks 1' })
    await seconds(10)
    expect(host.calls.length).toBe(calls)
    expect(shown.messages).toEqual([])
    await opened()
    expect(imp.status.value).toBe('')
    expect(imp.canRun.value).toBe(true)
  })

  it.each(['terminal_holder', 'duka_coverage', 'mt5_import_history'])(
    'closing the dialog while %s of the start is pending starts no watch',
    async (name) => {
      await opened()
      const slow = deferred<unknown>()
      const answer = host.handlers[name]!
      host.handlers[name] = () => slow.promise
      const started = imp.runImport()
      await settle()
      imp.closeImportDialog()
      slow.resolve(await answer({}))
      await started
      await seconds(5)
      expect(callNames()).not.toContain('mt5_import_status')
      expect(imp.importing.value).toBe(false)
      expect(shown.messages).toEqual([])
    },
  )

  it('a second click while the start is pending starts nothing more', async () => {
    await opened()
    const slow = deferred<unknown>()
    host.handlers.terminal_holder = () => slow.promise
    const first = imp.runImport()
    await imp.runImport()
    slow.resolve(null)
    await first
    expect(callsOf('mt5_import_history')).toHaveLength(1)
  })

  it('a watch gone with the page answers nothing late', async () => {
    await opened()
    await run()
    const slow = deferred<ImportStatus | null>()
    host.handlers.mt5_import_status = () => slow.promise
    await seconds(1)
    scope.stop()
    slow.resolve({ done: true, ok: true, message: 'OK ticks 1' })
    await seconds(5)
    expect(shown.messages).toEqual([])
    expect(imp.importing.value).toBe(true)
  })
})
