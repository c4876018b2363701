import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick, type EffectScope } from 'vue'
import { runStartSequence } from '../../src/kit/startSequence'
import type { TerminalInstance } from '../../src/terminal/terminalDiscovery'
import { createLauncher, type Launcher } from '../../src/tester/launcher'
import type { SymbolList } from '../../src/terminal/testerRecords'
import { readFixture } from '../fixtures/readFixture'
import { deferred } from '../lists/deferred'
import { callNames, callsOf, host, reportFileHandler, resetHost } from '../support/fakeHost'
import { PART_LENGTH } from '../../src/reports/reportFile'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const stored = vi.hoisted(() => ({ inserted: [] as unknown[], deleted: [] as number[] }))
vi.mock('../../src/db/reportDb', () => ({
  reportDb: {
    insertReport: vi.fn(async (report: unknown, options: unknown) => {
      stored.inserted.push({ report, options })
      return 3
    }),
    deleteReport: vi.fn(async (id: number) => void stored.deleted.push(id)),
  },
}))

function terminal(id: string, fields: Partial<TerminalInstance> = {}): TerminalInstance {
  return {
    platform: 'mt5',
    data_dir: `/appdata/MetaQuotes/Terminal/${id}`,
    install_dir: `/brokers/${id}`,
    terminal_exe: `/brokers/${id}/terminal64.exe`,
    broker_hint: id,
    installed: true,
    has_tester: true,
    ...fields,
  }
}

const A = terminal('A')
const B = terminal('B')

function symbolList(names: string[], server = 'Demo'): SymbolList {
  return { server, login: '123', symbols: names.map((name) => ({ name, path: '', watch: true })), mtime_ms: 1 }
}

let scope: EffectScope
let launcher: Launcher
let reloads: number
let running: Set<string>
let exportList: SymbolList | null
let scriptRun: string | null

function make() {
  scope = effectScope()
  launcher = scope.run(() => createLauncher({ reloadBacktests: async () => void reloads++ }))!
}

async function start() {
  make()
  return runStartSequence(launcher.startSteps, (m) => {
    throw new Error(`start step reported ${m}`)
  })
}

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  reloads = 0
  running = new Set()
  exportList = null
  scriptRun = null
  stored.inserted = []
  stored.deleted = []
  resetHost({
    discover_mt5: () => ({ instances: [terminal('X', { has_tester: false }), A, B], common_files: null }),
    list_experts: (args) =>
      args.dataDir === A.data_dir ? [{ rel_path: 'Trend\\MyEA', name: 'MyEA' }, { rel_path: 'Solo', name: 'Solo' }] : [],
    list_accounts: () => [
      { login: '123', server: 'Demo', last_seen_ms: 2 },
      { login: '456', server: 'Live', last_seen_ms: 1 },
    ],
    // who holds a running terminal: a script run of ours when one is set, else the trader
    terminal_holder: (args) =>
      running.has(args.terminalExe as string) ? (scriptRun ? { holder: 'script', run: scriptRun, over: false } : { holder: 'trader' }) : null,
    read_symbols_export: (args) => (args.expectLogin === '456' ? symbolList(['US30'], 'Live') : symbolList(['EURUSD', 'XAUUSD'])),
    start_symbols_export: (args) => {
      running.add(args.terminalExe as string)
      return { pid: 9, started_at_ms: 1 }
    },
    close_terminal: (args) => running.delete(args.terminalExe as string),
    clear_symbols_cache: () => 4,
  })
})

afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

describe('start steps', () => {
  it('chooses the first usable terminal for an unusable stored one and loads its data, symbols and state', async () => {
    localStorage.setItem('lrv.terminal', '/gone')
    localStorage.setItem('lrv.account', '123|Demo')
    expect(await start()).toBe(true)
    expect(launcher.form.terminal.value).toBe(A.data_dir)
    expect(launcher.terminals.value.map((t) => t.broker_hint)).toEqual(['A', 'B'])
    expect(callNames()).toEqual([
      'discover_mt5',
      'list_experts',
      'list_accounts',
      'terminal_holder',
      'recorded_backtest',
      'recorded_backtest',
      'read_symbols_export',
      'terminal_holder',
    ])
    // every usable terminal's kept run, the shown one's first
    expect(callsOf('recorded_backtest')).toEqual([{ dataDir: A.data_dir }, { dataDir: B.data_dir }])
    expect(callsOf('read_symbols_export')).toEqual([{ minMtimeMs: 0, expectLogin: '123', terminalExe: A.terminal_exe }])
    expect(launcher.experts.value).toHaveLength(2)
    expect(launcher.symbols.symbols.value.map((s) => s.name)).toEqual(['EURUSD', 'XAUUSD'])
  })

  it('keeps a usable stored terminal and asks about it once', async () => {
    localStorage.setItem('lrv.terminal', B.data_dir)
    await start()
    expect(launcher.form.terminal.value).toBe(B.data_dir)
    expect(callsOf('terminal_holder')).toEqual([{ terminalExe: B.terminal_exe }])
    expect(callsOf('read_symbols_export')).toEqual([{ minMtimeMs: 0, expectLogin: null, terminalExe: B.terminal_exe }])
  })

  it('ends the sequence when discovery fails', async () => {
    host.handlers.discover_mt5 = () => {
      throw 'no connection to the host'
    }
    expect(await start()).toBe(false)
    expect(callNames()).toEqual(['discover_mt5'])
  })

  it('clears a stored expert missing from a non-empty list, and keeps it while the list is empty', async () => {
    localStorage.setItem('lrv.terminal', A.data_dir)
    localStorage.setItem('lrv.expert', 'Gone')
    await start()
    expect(launcher.form.expert.value).toBe('')
    scope.stop()
    localStorage.setItem('lrv.terminal', B.data_dir)
    localStorage.setItem('lrv.expert', 'Gone')
    await start()
    expect(launcher.form.expert.value).toBe('Gone')
  })

  it('clears a stored account that the terminal does not list, with the symbol that went with it', async () => {
    localStorage.setItem('lrv.account', '999|Old')
    localStorage.setItem('lrv.symbol', 'EURUSD')
    await start()
    expect(launcher.form.account.value).toBe('')
    expect(launcher.form.symbol.value).toBe('')
  })

  it('fills the manual symbol from the map for the stored account\'s server', async () => {
    localStorage.setItem('lrv.account', '123|Demo')
    localStorage.setItem('lrv.manualSymbolMap', '{"Demo":"EURUSD.c"}')
    await start()
    expect(launcher.manualSymbol.value).toBe('EURUSD.c')
  })

  it('shows a failed terminal-data load in the status line and keeps the accounts it had', async () => {
    await start()
    host.handlers.list_experts = () => {
      throw 'folder gone'
    }
    await launcher.chooseTerminal(B.data_dir)
    expect(launcher.run.status.value).toBe('Failed to load terminal data: folder gone')
    expect(launcher.accounts.value).toHaveLength(2)
  })

  it('with no usable terminal has empty lists, says so, and Run test is disabled and does nothing', async () => {
    host.handlers.discover_mt5 = () => ({ instances: [terminal('X', { installed: false, terminal_exe: null })], common_files: null })
    localStorage.setItem('lrv.expert', 'Trend\\MyEA')
    localStorage.setItem('lrv.symbol', 'EURUSD')
    await start()
    expect(launcher.terminals.value).toEqual([])
    expect(launcher.experts.value).toEqual([])
    expect(launcher.noTerminals.value).toBe(true)
    expect(launcher.runMissing.value).toBe('No MT5 terminals found')
    expect(launcher.canRun.value).toBe(false)
    await launcher.runTest()
    expect(callsOf('run_backtest')).toEqual([])
    await launcher.refreshSymbols()
    expect(launcher.run.status.value).toBe('No MT5 terminals found')
  })

  it('names the expert, then the symbol, while either is missing', async () => {
    localStorage.setItem('lrv.expert', '')
    localStorage.setItem('lrv.symbol', '')
    await start()
    expect(launcher.noTerminals.value).toBe(false)
    expect(launcher.runMissing.value).toBe('— select an expert —')
    launcher.form.expert.value = 'Trend\\MyEA'
    expect(launcher.runMissing.value).toBe('— select a symbol —')
    launcher.form.symbol.value = 'EURUSD'
    expect(launcher.runMissing.value).toBeNull()
    expect(launcher.canRun.value).toBe(true)
  })
})

describe('choices', () => {
  it('drops the experts of a terminal chosen before the last one', async () => {
    await start()
    const slow = deferred<unknown>()
    host.handlers.list_experts = (args) => (args.dataDir === B.data_dir ? slow.promise : [{ rel_path: 'Fresh', name: 'Fresh' }])
    const older = launcher.chooseTerminal(B.data_dir)
    await launcher.chooseTerminal(A.data_dir)
    slow.resolve([{ rel_path: 'Stale', name: 'Stale' }])
    await older
    expect(launcher.experts.value.map((e) => e.name)).toEqual(['Fresh'])
  })

  it('on an account change clears the symbol, hides the box, fills the manual symbol and loads that login\'s list', async () => {
    localStorage.setItem('lrv.symbol', 'EURUSD')
    localStorage.setItem('lrv.manualSymbolMap', '{"Live":"US30.x"}')
    await start()
    launcher.manualBox.value = true
    launcher.chooseAccount('456|Live')
    expect(launcher.form.symbol.value).toBe('')
    expect(launcher.manualBox.value).toBe(false)
    expect(launcher.manualSymbol.value).toBe('US30.x')
    await vi.advanceTimersByTimeAsync(0)
    expect(callsOf('read_symbols_export').at(-1)).toEqual({ minMtimeMs: 0, expectLogin: '456', terminalExe: A.terminal_exe })
    expect(launcher.symbols.symbols.value.map((s) => s.name)).toEqual(['US30'])
    launcher.chooseAccount('')
    expect(launcher.manualSymbol.value).toBe('EURUSD')
  })

  it('empties the edited parameters when the expert changes, and clears a symbol the new list lacks', async () => {
    localStorage.setItem('lrv.symbol', 'GBPUSD')
    await start()
    expect(launcher.form.symbol.value).toBe('')
    launcher.params.value = [{ name: 'Lots', value: '1', kind: 'param', ptype: 'double' }]
    launcher.chooseExpert('Solo')
    expect(launcher.params.value).toEqual([])
  })
})

describe('symbol refresh', () => {
  it('remembers the typed symbol, shows the box for an empty list and closes the export\'s terminal', async () => {
    localStorage.setItem('lrv.account', '123|Demo')
    localStorage.setItem('lrv.manualSymbolMap', '{"Other":"X"}')
    host.handlers.read_symbols_export = (args) => (args.minMtimeMs === 0 ? null : symbolList([]))
    await start()
    launcher.manualSymbol.value = 'EURUSD.c'
    const done = launcher.refreshSymbols()
    await vi.advanceTimersByTimeAsync(2000)
    expect(callsOf('start_symbols_export')).toEqual([
      { terminalExe: A.terminal_exe, dataDir: A.data_dir, login: '123', server: 'Demo', manualSymbol: 'EURUSD.c' },
    ])
    expect(JSON.parse(localStorage.getItem('lrv.manualSymbolMap')!)).toEqual({ Other: 'X', Demo: 'EURUSD.c' })
    expect(launcher.manualBox.value).toBe(true)
    expect(callsOf('close_terminal')).toEqual([{ terminalExe: A.terminal_exe, pid: 9 }])
    const checks = callsOf('terminal_holder').length
    await vi.advanceTimersByTimeAsync(1199)
    expect(callsOf('terminal_holder')).toHaveLength(checks)
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(callsOf('terminal_holder')).toHaveLength(checks + 1)
  })

  it('starts nothing and closes nothing while the user\'s terminal runs', async () => {
    await start()
    running.add(A.terminal_exe!)
    await launcher.refreshSymbols()
    expect(callsOf('start_symbols_export')).toEqual([])
    expect(callsOf('close_terminal')).toEqual([])
    expect(running.has(A.terminal_exe!)).toBe(true)
    expect(launcher.run.status.value).toBe('Close the MT5 terminal before refreshing symbols')
    expect(launcher.run.termIsRunning.value).toBe(true)
    expect(launcher.showTerminalWarning.value).toBe(true)
    expect(launcher.manualBox.value).toBe(false)
  })

  it.each([
    ['m1_export', 'Exporting M1 history (terminal is starting)…'],
    ['symbols_export', 'Exporting symbols: compiling script and starting terminal…'],
    ['history_import', 'Importing history into MT5…'],
  ])('shows a terminal held by %s of this program (another view or instance) as busy with it, with nothing that closes it', async (kind, text) => {
    scriptRun = kind
    await start()
    running.add(A.terminal_exe!)
    await launcher.refreshSymbols()
    expect(callsOf('start_symbols_export')).toEqual([])
    expect(callsOf('terminal_holder')).toContainEqual({ terminalExe: A.terminal_exe })
    expect(launcher.showTerminalWarning.value).toBe(false)
    expect(launcher.terminalBusyText.value).toBe(text)
    expect(callsOf('close_terminal')).toEqual([])
    running.delete(A.terminal_exe!)
    await launcher.run.checkRunning()
    expect(launcher.terminalBusyText.value).toBe(null)
    expect(launcher.showTerminalWarning.value).toBe(false)
  })

  it('closes no terminal when the export could not start', async () => {
    host.handlers.start_symbols_export = () => {
      throw 'metaeditor64.exe not found next to the terminal'
    }
    await start()
    const done = launcher.refreshSymbols()
    await vi.advanceTimersByTimeAsync(1200)
    await done
    expect(callsOf('close_terminal')).toEqual([])
    expect(launcher.run.status.value).toBe('Symbols export error: metaeditor64.exe not found next to the terminal')
  })

  it('clears the caches, the list, the symbol and the manual text', async () => {
    localStorage.setItem('lrv.symbol', 'EURUSD')
    await start()
    launcher.manualBox.value = true
    await launcher.clearSymbols()
    expect(launcher.symbols.symbols.value).toEqual([])
    expect(launcher.symbols.server.value).toBeNull()
    expect([launcher.form.symbol.value, launcher.manualSymbol.value, launcher.manualBox.value]).toEqual(['', '', false])
    expect(launcher.run.status.value).toBe('Symbols cache cleared (4 files)')
  })

  it('"Close terminal" ends a running export, closes the terminal and checks it 1.5 s later', async () => {
    await start()
    void launcher.refreshSymbols()
    await vi.advanceTimersByTimeAsync(0)
    expect(launcher.symbols.exporting.value).toBe(true)
    const closing = launcher.closeTerminal()
    expect(launcher.symbols.exporting.value).toBe(false)
    await vi.advanceTimersByTimeAsync(1500)
    await closing
    expect(running.size).toBe(0)
    expect(launcher.run.termIsRunning.value).toBe(false)
  })
})

describe('run test', () => {
  async function ready() {
    localStorage.setItem('lrv.account', '123|Demo')
    localStorage.setItem('lrv.expert', 'Trend\\MyEA')
    localStorage.setItem('lrv.symbol', 'EURUSD')
    await start()
  }

  it('sends the edited parameters only when their use is on and one is named', async () => {
    const launches: unknown[] = []
    host.handlers.run_backtest = (args) => {
      launches.push(args.params)
      throw 'stop here'
    }
    await ready()
    launcher.params.value = [
      { name: 'Main', value: '', kind: 'group', ptype: 'string' },
      { name: 'Lots', value: 0.2, kind: 'param', ptype: 'double' },
    ]
    await launcher.runTest()
    launcher.applyParams()
    expect(launcher.form.useParams.value).toBe(true)
    expect(launcher.run.status.value).toBe('Parameters applied — the next test will use them (1)')
    await launcher.runTest()
    launcher.params.value = [{ name: 'Main', value: '', kind: 'group', ptype: 'string' }]
    await launcher.runTest()
    expect(launches).toEqual([
      [],
      [
        { name: 'Main', value: '', kind: 'group' },
        { name: 'Lots', value: '0.2', kind: 'param' },
      ],
      [],
    ])
    expect(callsOf('run_backtest')[0]).toMatchObject({ login: '123', server: 'Demo', fromDate: '2025.01.01', toDate: '2025.03.01', model: 1 })
  })

  it('is disabled from the click until the start has answered', async () => {
    const launch = deferred<unknown>()
    host.handlers.run_backtest = () => launch.promise
    await ready()
    expect(launcher.canRun.value).toBe(true)
    void launcher.runTest()
    await nextTick()
    expect(launcher.canRun.value).toBe(false)
    await launcher.runTest()
    launch.resolve({ pid: 7, started_at_ms: 0, ini_path: '' })
    await vi.advanceTimersByTimeAsync(0)
    expect(callsOf('run_backtest')).toHaveLength(1)
    expect(launcher.canRun.value).toBe(false)
    expect(launcher.run.pid.value).toBe(7)
  })

  it('stores a found report with the modelling of the form and announces it', async () => {
    host.handlers.run_backtest = () => ({ pid: 7, started_at_ms: 0, ini_path: '' })
    host.handlers.backtest_status = () => ({ running: false, found_report: '/data/lrv_report.html', test_finished: true, log_tail: '' })
    host.handlers.read_report_file = reportFileHandler(readFixture('mt5-en.html'))
    const announced: string[] = []
    const listener = () => announced.push('changed')
    window.addEventListener('lrv-reports-changed', listener)
    await ready()
    launcher.form.model.value = 4
    await launcher.runTest()
    await vi.advanceTimersByTimeAsync(2000)
    window.removeEventListener('lrv-reports-changed', listener)
    expect(stored.inserted).toHaveLength(1)
    expect((stored.inserted[0] as { options: unknown }).options).toEqual({
      rawPath: '/data/lrv_report.html',
      model: 4,
      source: 'tester',
      listStats: expect.stringMatching(/^\{"pl":/),
    })
    expect(launcher.run.status.value).toMatch(/^✅ Test completed — report saved \(TrendRider EURUSD/)
    // read as the import reads it, a bounded part at a time
    expect(callsOf('read_report_file')).toEqual([{ path: '/data/lrv_report.html', offset: 0, length: PART_LENGTH }])
    expect(reloads).toBe(1)
    expect(announced).toEqual(['changed'])
  })

  it('reads a report that did not parse while the terminal runs once more 2 s later', async () => {
    host.handlers.run_backtest = () => ({ pid: 7, started_at_ms: 0, ini_path: '' })
    host.handlers.backtest_status = () => ({ running: true, found_report: '/data/lrv_report.html', test_finished: true, log_tail: '' })
    host.handlers.read_report_file = reportFileHandler('<html><body><table>', readFixture('mt5-en.html'))
    await ready()
    await launcher.runTest()
    running.add(A.terminal_exe!)
    await vi.advanceTimersByTimeAsync(2000)
    expect(callsOf('read_report_file')).toHaveLength(1)
    expect(launcher.run.status.value).toBe('Parsing report…')
    await vi.advanceTimersByTimeAsync(1999)
    expect(callsOf('read_report_file')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('read_report_file')).toHaveLength(2)
    expect(stored.inserted).toHaveLength(1)
    expect(launcher.showTerminalWarning.value).toBe(false)
  })
})

describe('two pages, one test', () => {
  // The core as both pages see it: one test recorded for A's data folder, whichever page started it.
  let recorded: { pid: number; started_at_ms: number; ini_path: string } | null

  beforeEach(() => {
    recorded = null
    localStorage.setItem('lrv.account', '123|Demo')
    localStorage.setItem('lrv.expert', 'Trend\\MyEA')
    localStorage.setItem('lrv.symbol', 'EURUSD')
    host.handlers.run_backtest = () => {
      if (recorded) throw 'Test is running, please wait…'
      recorded = { pid: 7, started_at_ms: 100, ini_path: '' }
      running.add(A.terminal_exe!)
      return recorded
    }
    host.handlers.recorded_backtest = (args) => (args.dataDir === A.data_dir ? recorded : null)
    host.handlers.terminal_running = (args) => running.has(args.terminalExe as string)
    host.handlers.terminal_holder = (args) =>
      args.terminalExe === A.terminal_exe && recorded
        ? { holder: 'test', pid: recorded.pid, data_dir: A.data_dir }
        : running.has(args.terminalExe as string)
          ? { holder: 'trader' }
          : null
    host.handlers.backtest_status = () => ({ running: true, found_report: null, test_finished: false, log_tail: 'Tester\tstarted' })
  })

  it('a page opened before the test shows it running, offers only its Stop, and Run test says that a test runs', async () => {
    // page Y is open before page X starts the test
    const yScope = effectScope()
    const y = yScope.run(() => createLauncher({ reloadBacktests: async () => {} }))!
    await runStartSequence(y.startSteps, (m) => {
      throw new Error(`start step reported ${m}`)
    })
    await start()
    await launcher.runTest()
    expect(launcher.run.pid.value).toBe(7)

    await y.runTest()
    expect(callsOf('run_backtest')).toHaveLength(1)
    expect(y.run.status.value).toBe('Test is running, please wait…')
    expect(y.showTerminalWarning.value).toBe(false)
    // Y takes the run up: its Stop is offered there, and nothing closes the terminal
    expect(y.run.pid.value).toBe(7)
    await y.closeTerminal()
    expect(callsOf('close_terminal')).toEqual([])
    expect(running.has(A.terminal_exe!)).toBe(true)
    yScope.stop()
  })
})

describe('runs in terminals the launcher does not show', () => {
  const kept = { pid: 77, started_at_ms: 500, ini_path: '/tmp/lrv_tester.ini' }
  let forgotten: boolean

  beforeEach(() => {
    forgotten = false
    localStorage.setItem('lrv.terminal', B.data_dir)
    host.handlers.recorded_backtest = (args) => (args.dataDir === A.data_dir && !forgotten ? kept : null)
    host.handlers.forget_backtest = (args) => {
      const first = args.dataDir === A.data_dir && args.pid === 77 && !forgotten
      forgotten ||= first
      return first
    }
    host.handlers.read_report_file = reportFileHandler(readFixture('mt5-en.html'))
  })

  it('follows a test kept for another terminal after a restart and stores its report once', async () => {
    host.handlers.backtest_status = (args) =>
      args.dataDir === A.data_dir
        ? { running: false, found_report: `${A.data_dir}/lrv_report.htm`, test_finished: true, log_tail: '' }
        : { running: false, found_report: null, test_finished: false, log_tail: '' }
    await start()
    expect(launcher.form.terminal.value).toBe(B.data_dir)
    expect(callsOf('recorded_backtest').map((a) => a.dataDir)).toEqual([B.data_dir, A.data_dir])
    expect(launcher.run.pid.value).toBeNull()
    expect(launcher.otherRuns.value).toEqual([{ dataDir: A.data_dir, label: 'A' }])
    await vi.advanceTimersByTimeAsync(2000)
    expect(callsOf('backtest_status')).toEqual([{ pid: 77, dataDir: A.data_dir, startedAtMs: 500 }])
    expect(stored.inserted).toHaveLength(1)
    expect(callsOf('forget_backtest')).toEqual([{ pid: 77, dataDir: A.data_dir }])
    expect(launcher.otherRuns.value).toEqual([])
    // showing the terminal again takes up nothing more
    await launcher.chooseTerminal(A.data_dir)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(stored.inserted).toHaveLength(1)
  })

  it('takes its stored copy back when another page stored the run first', async () => {
    host.handlers.backtest_status = () => ({ running: false, found_report: `${A.data_dir}/lrv_report.htm`, test_finished: true, log_tail: '' })
    host.handlers.forget_backtest = () => false
    await start()
    await vi.advanceTimersByTimeAsync(2000)
    expect(stored.inserted).toHaveLength(1)
    expect(stored.deleted).toEqual([3])
    expect(reloads).toBe(2)
  })

  it('keeps following a test when another terminal is chosen, and stops it from there', async () => {
    host.handlers.backtest_status = () => ({ running: true, found_report: null, test_finished: false, log_tail: '' })
    host.handlers.kill_backtest = () => null
    localStorage.setItem('lrv.terminal', A.data_dir)
    await start()
    expect(launcher.run.pid.value).toBe(77)
    await launcher.chooseTerminal(B.data_dir)
    expect(launcher.run.pid.value).toBeNull()
    expect(launcher.otherRuns.value).toEqual([{ dataDir: A.data_dir, label: 'A' }])
    await vi.advanceTimersByTimeAsync(4000)
    expect(callsOf('backtest_status')).toHaveLength(2)
    await launcher.stopOther(A.data_dir)
    expect(callsOf('kill_backtest')).toEqual([{ pid: 77 }])
    expect(launcher.run.status.value).toBe('Stopped')
    expect(launcher.otherRuns.value).toEqual([])
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(2)
  })
})
