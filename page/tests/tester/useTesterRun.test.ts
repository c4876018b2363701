import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, type EffectScope } from 'vue'
import type { BacktestStatus, TesterRunRequest } from '../../src/terminal/testerRecords'
import { REPORT_GRACE_MS, useTesterRun, type ReportEnd, type ReportHandler, type TesterRun } from '../../src/tester/useTesterRun'
import { deferred } from '../lists/deferred'
import { callNames, callsOf, host, resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const request: TesterRunRequest = {
  terminalExe: '/t/terminal64.exe',
  dataDir: '/data/ABC',
  expert: 'Trend\\MyEA',
  symbol: 'EURUSD',
  period: 'H1',
  model: 1,
  deposit: 10000,
  leverage: 100,
  executionMode: -1,
  fromDateIso: '2025-01-01',
  toDateIso: '2025-03-01',
  login: '123',
  server: 'Demo',
  params: [{ name: 'Lots', value: '0.1', kind: 'param' }],
}

function status(fields: Partial<BacktestStatus> = {}): BacktestStatus {
  return { running: true, found_report: null, test_finished: false, log_tail: null, ...fields }
}

let scope: EffectScope
let run: TesterRun
let reports: string[]
let terminalUp: boolean
let answers: Array<BacktestStatus | (() => unknown)>

// Each status call takes the next scripted answer; the last one repeats.
function nextStatus() {
  const next = answers.length > 1 ? answers.shift()! : answers[0]
  return typeof next === 'function' ? next() : next
}

function make(onReport: ReportHandler = async (path) => (reports.push(path), { over: true })) {
  scope = effectScope()
  run = scope.run(() => useTesterRun(onReport))!
}

async function started() {
  await run.start(request)
  expect(run.pid.value).toBe(41)
}

beforeEach(() => {
  vi.useFakeTimers()
  reports = []
  terminalUp = false
  answers = [status()]
  resetHost({
    terminal_holder: () => (terminalUp ? { holder: 'trader' } : null),
    run_backtest: () => ({ pid: 41, started_at_ms: 1000, ini_path: '/tmp/lrv_tester.ini' }),
    backtest_status: () => nextStatus(),
    kill_backtest: () => null,
  })
  make()
})

afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

describe('start', () => {
  it('sends the form with dotted dates and polls 2 s later with the pid, data folder and start time', async () => {
    await started()
    expect(run.status.value).toBe('Test is running, please wait…')
    expect(callsOf('run_backtest')).toEqual([
      {
        terminalExe: '/t/terminal64.exe',
        dataDir: '/data/ABC',
        expert: 'Trend\\MyEA',
        symbol: 'EURUSD',
        period: 'H1',
        model: 1,
        deposit: 10000,
        leverage: 100,
        executionMode: -1,
        fromDate: '2025.01.01',
        toDate: '2025.03.01',
        login: '123',
        server: 'Demo',
        params: [{ name: 'Lots', value: '0.1', kind: 'param' }],
      },
    ])
    await vi.advanceTimersByTimeAsync(1999)
    expect(callsOf('backtest_status')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('backtest_status')).toEqual([{ pid: 41, dataDir: '/data/ABC', startedAtMs: 1000 }])
  })

  it('starts nothing while the terminal runs', async () => {
    terminalUp = true
    await run.start(request)
    expect(run.status.value).toBe('Terminal is already running. Close it — a test starts only with terminal startup.')
    expect(callNames()).toEqual(['terminal_holder'])
    expect(run.termIsRunning.value).toBe(true)
  })

  it('shows the refusal of the start and has no run', async () => {
    host.handlers.run_backtest = () => {
      throw 'invalid args `deposit` for command `run_backtest`: not an unsigned integer'
    }
    await run.start(request)
    expect(run.status.value).toBe('Start error: invalid args `deposit` for command `run_backtest`: not an unsigned integer')
    expect(run.pid.value).toBeNull()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(0)
  })

  it('is busy from the call until the start has answered, so a second start sends nothing', async () => {
    const launch = deferred<unknown>()
    host.handlers.run_backtest = () => launch.promise
    const first = run.start(request)
    await vi.advanceTimersByTimeAsync(0)
    expect(run.starting.value).toBe(true)
    expect(run.status.value).toBe('Starting the test…')
    await run.start(request)
    launch.resolve({ pid: 41, started_at_ms: 1000, ini_path: '' })
    await first
    expect(run.starting.value).toBe(false)
    expect(callsOf('run_backtest')).toHaveLength(1)
    await run.start(request)
    expect(callsOf('run_backtest')).toHaveLength(1)
  })
})

describe('the poll', () => {
  it('keeps one status call in flight and skips the ticks meanwhile', async () => {
    const slow = deferred<BacktestStatus>()
    answers = [() => slow.promise, status()]
    await started()
    await vi.advanceTimersByTimeAsync(20_000)
    expect(callsOf('backtest_status')).toHaveLength(1)
    slow.resolve(status())
    await vi.advanceTimersByTimeAsync(2000)
    expect(callsOf('backtest_status')).toHaveLength(2)
  })

  it('hands a found report over, ends the run and marks it just completed while the terminal runs', async () => {
    answers = [status(), status({ found_report: '/data/ABC/lrv_report.html', test_finished: true })]
    await started()
    terminalUp = true
    await vi.advanceTimersByTimeAsync(4000)
    expect(reports).toEqual(['/data/ABC/lrv_report.html'])
    expect(run.status.value).toBe('Test finished — processing the report…')
    expect(run.pid.value).toBeNull()
    expect(run.justCompleted.value).toBe(true)
    expect(run.termIsRunning.value).toBe(true)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(2)
    terminalUp = false
    await run.checkRunning()
    expect(run.justCompleted.value).toBe(false)
  })

  it('waits for the report after the test finished and takes it when it comes', async () => {
    answers = [status({ test_finished: true }), status({ test_finished: true, running: false }), status({ found_report: '/r.html' })]
    await started()
    await vi.advanceTimersByTimeAsync(2000)
    expect(run.status.value).toBe('Finishing up, saving the report…')
    await vi.advanceTimersByTimeAsync(2000)
    expect(run.status.value).toBe('Finishing up, saving the report…')
    expect(run.pid.value).toBe(41)
    await vi.advanceTimersByTimeAsync(2000)
    expect(reports).toEqual(['/r.html'])
  })

  it('keeps waiting for the report long after the test finished while the terminal runs, and stores it when it comes', async () => {
    answers = [status(), status({ test_finished: true }), status({ running: true })]
    await started()
    await vi.advanceTimersByTimeAsync(4000)
    expect(run.status.value).toBe('Finishing up, saving the report…')
    await vi.advanceTimersByTimeAsync(10 * 60_000)
    expect(run.status.value).toBe('Finishing up, saving the report…')
    expect(run.pid.value).toBe(41)
    expect(reports).toEqual([])
    answers = [status({ running: false, found_report: '/data/ABC/lrv_report.html' })]
    await vi.advanceTimersByTimeAsync(2000)
    expect(reports).toEqual(['/data/ABC/lrv_report.html'])
    expect(run.pid.value).toBeNull()
  })

  it.each([
    ['the terminal exits after the test finished', [status({ test_finished: true }), status({ test_finished: true, running: false })]],
    ['the terminal is killed while waiting', [status({ test_finished: true }), status({ running: true }), status({ running: false })]],
    ['the terminal is gone at the first poll that sees the test finished', [status({ test_finished: true, running: false })]],
  ])('ends with an error a few seconds after %s without a report', async (_case, script) => {
    answers = script
    await started()
    await vi.advanceTimersByTimeAsync(6000)
    expect(run.status.value).toBe('Finishing up, saving the report…')
    expect(run.pid.value).toBe(41)
    await vi.advanceTimersByTimeAsync(REPORT_GRACE_MS + 2000)
    expect(run.status.value).toBe('⚠️ Error: the terminal exited without a report')
    expect(run.pid.value).toBeNull()
    const polls = callsOf('backtest_status').length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(polls)
    expect(reports).toEqual([])
  })

  it('takes a report that appears within the grace after the terminal has gone', async () => {
    answers = [status({ test_finished: true, running: false }), status({ running: false }), status({ running: false, found_report: '/r.html' })]
    await started()
    await vi.advanceTimersByTimeAsync(6000)
    expect(reports).toEqual(['/r.html'])
  })

  it('ends the waiting on Stop', async () => {
    answers = [status({ test_finished: true })]
    await started()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(run.status.value).toBe('Finishing up, saving the report…')
    await run.stop()
    expect(run.status.value).toBe('Stopped')
    const polls = callsOf('backtest_status').length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(polls)
  })

  it('ends with an error when the terminal is gone before the test finished, and checks the terminal again', async () => {
    answers = [status(), status({ running: false })]
    await started()
    const checks = callsOf('terminal_holder').length
    await vi.advanceTimersByTimeAsync(4000)
    expect(run.status.value).toBe('⚠️ Error: the terminal exited without a report')
    expect(run.pid.value).toBeNull()
    expect(callsOf('terminal_holder')).toHaveLength(checks + 1)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(2)
  })

  it('says a tester slow to start and keeps following its run until the report comes, stored once', async () => {
    const slow = 'The strategy tester has not started within 3 minutes (the terminal may be waiting for a dialog); the test goes on'
    answers = [status(), status({ slow_start: slow }), status({ slow_start: slow }), status({ found_report: '/data/ABC/lrv_report.htm' })]
    await started()
    await vi.advanceTimersByTimeAsync(4000)
    expect(run.status.value).toBe(`Test is running, please wait… ${slow}`)
    expect(run.pid.value).toBe(41)
    expect(callNames()).not.toContain('kill_backtest')
    expect(callNames()).not.toContain('forget_backtest')
    await vi.advanceTimersByTimeAsync(4000)
    expect(reports).toEqual(['/data/ABC/lrv_report.htm'])
    expect(run.pid.value).toBeNull()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(reports).toHaveLength(1)
    expect(callsOf('backtest_status')).toHaveLength(4)
  })

  it('ends with the failure of a status call and polls no more', async () => {
    answers = [
      () => {
        throw 'the host refused the call (403)'
      },
    ]
    await started()
    await vi.advanceTimersByTimeAsync(2000)
    expect(run.status.value).toBe('Status polling error: the host refused the call (403)')
    expect(run.pid.value).toBeNull()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(1)
  })
})

describe('stop', () => {
  it('kills the run, drops the status answer that was in flight and checks the terminal', async () => {
    const late = deferred<BacktestStatus>()
    answers = [() => late.promise]
    await started()
    await vi.advanceTimersByTimeAsync(2000)
    await run.stop()
    expect(callsOf('kill_backtest')).toEqual([{ pid: 41 }])
    expect(run.status.value).toBe('Stopped')
    expect(run.pid.value).toBeNull()
    late.resolve(status({ found_report: '/late.html' }))
    await vi.advanceTimersByTimeAsync(10_000)
    expect(reports).toEqual([])
    expect(run.status.value).toBe('Stopped')
    expect(callsOf('backtest_status')).toHaveLength(1)
    expect(callNames().slice(-1)).toEqual(['terminal_holder'])
  })

  it('shows a failing kill, keeps the run current and lets Stop be pressed again', async () => {
    host.handlers.kill_backtest = () => {
      throw 'Process 41 is not a tester run started by this program'
    }
    await started()
    await run.stop()
    expect(run.status.value).toBe('Process 41 is not a tester run started by this program')
    expect(run.pid.value).toBe(41)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(0)
    host.handlers.kill_backtest = () => null
    await run.stop()
    expect(run.status.value).toBe('Stopped')
    expect(run.pid.value).toBeNull()
  })

  it('does nothing without a run', async () => {
    await run.stop()
    expect(callNames()).toEqual([])
  })
})

describe('after the owner is gone', () => {
  it('drops a status answer that comes after the scope ended and starts no timer', async () => {
    const late = deferred<BacktestStatus>()
    answers = [() => late.promise]
    await started()
    await vi.advanceTimersByTimeAsync(2000)
    scope.stop()
    late.resolve(status({ found_report: '/late.html' }))
    await vi.advanceTimersByTimeAsync(10_000)
    expect(reports).toEqual([])
    expect(run.status.value).toBe('Test is running, please wait…')
    expect(callsOf('backtest_status')).toHaveLength(1)
  })

  it('starts no poll when the start answers after the scope ended', async () => {
    const launch = deferred<unknown>()
    host.handlers.run_backtest = () => launch.promise
    const pending = run.start(request)
    await vi.advanceTimersByTimeAsync(0)
    scope.stop()
    launch.resolve({ pid: 41, started_at_ms: 1000, ini_path: '' })
    await pending
    expect(run.pid.value).toBeNull()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(0)
  })

  it('stops polling when its scope ends', async () => {
    await started()
    scope.stop()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('backtest_status')).toHaveLength(0)
  })
})

describe('checkRunning', () => {
  it('asks about the remembered terminal, and keeps only the answer of the latest check', async () => {
    const first = deferred<unknown>()
    const answersByExe: Record<string, () => unknown> = { '/a.exe': () => first.promise, '/b.exe': () => null }
    host.handlers.terminal_holder = (args) => answersByExe[args.terminalExe as string]()
    const older = run.checkRunning('/a.exe')
    await run.checkRunning('/b.exe')
    first.resolve({ holder: 'trader' })
    await older
    expect(run.termIsRunning.value).toBe(false)
    await run.checkRunning()
    expect(callsOf('terminal_holder').map((a) => a.terminalExe)).toEqual(['/a.exe', '/b.exe', '/b.exe'])
  })

  it('answers false without a remembered terminal and when the check fails', async () => {
    expect(await run.checkRunning()).toBe(false)
    expect(callNames()).toEqual([])
    host.handlers.terminal_holder = () => {
      throw 'no connection to the host'
    }
    expect(await run.checkRunning('/a.exe')).toBe(false)
  })
})

describe('a run the core keeps', () => {
  beforeEach(() => {
    host.handlers.recorded_backtest = () => ({ pid: 77, started_at_ms: 500, ini_path: '/tmp/lrv_tester.ini' })
    host.handlers.forget_backtest = () => true
  })

  it('is taken up after a restart, polled as its own and stored once its report is found', async () => {
    await run.resume('/data/ABC')
    expect(run.pid.value).toBe(77)
    expect(run.status.value).toBe('Test is running, please wait…')
    answers = [status(), status({ running: false, found_report: '/data/ABC/lrv_report.htm' })]
    await vi.advanceTimersByTimeAsync(4000)
    expect(callsOf('backtest_status')).toEqual([
      { pid: 77, dataDir: '/data/ABC', startedAtMs: 500 },
      { pid: 77, dataDir: '/data/ABC', startedAtMs: 500 },
    ])
    expect(callsOf('forget_backtest')).toEqual([{ pid: 77, dataDir: '/data/ABC' }])
    expect(reports).toEqual(['/data/ABC/lrv_report.htm'])
    expect(run.pid.value).toBeNull()
  })

  it('leaves the report to the instance that stored it and forgot the run first', async () => {
    await run.resume('/data/ABC')
    host.handlers.recorded_backtest = () => null
    answers = [status({ running: false, found_report: '/data/ABC/lrv_report.htm' })]
    await vi.advanceTimersByTimeAsync(2000)
    expect(reports).toEqual([])
    expect(run.pid.value).toBeNull()
  })

  it('is forgotten when its terminal ended without a report', async () => {
    await run.resume('/data/ABC')
    answers = [status({ running: false })]
    await vi.advanceTimersByTimeAsync(2000)
    expect(run.status.value).toBe('⚠️ Error: the terminal exited without a report')
    expect(callsOf('forget_backtest')).toEqual([{ pid: 77, dataDir: '/data/ABC' }])
  })

  it('takes up nothing while a run is current or when none is kept', async () => {
    await started()
    await run.resume('/data/ABC')
    expect(run.pid.value).toBe(41)
    expect(callsOf('recorded_backtest')).toEqual([])
    await run.stop()
    host.handlers.recorded_backtest = () => null
    await run.resume('/data/ABC')
    expect(run.pid.value).toBeNull()
  })

  it('keeps the run until its report is stored, so a page closed meanwhile leaves it to the next start', async () => {
    const storing = deferred<ReportEnd>()
    scope.stop()
    make(() => storing.promise)
    await run.resume('/data/ABC')
    answers = [status({ running: false, found_report: '/data/ABC/lrv_report.htm' })]
    await vi.advanceTimersByTimeAsync(2000)
    expect(run.status.value).toBe('Test finished — processing the report…')
    expect(callsOf('forget_backtest')).toEqual([])
    scope.stop()
    storing.resolve({ over: false })
    await vi.advanceTimersByTimeAsync(2000)
    expect(callsOf('forget_backtest')).toEqual([])
    const stored = deferred<ReportEnd>()
    make(() => stored.promise)
    await run.resume('/data/ABC')
    await vi.advanceTimersByTimeAsync(2000)
    expect(callsOf('forget_backtest')).toEqual([])
    stored.resolve({ over: true })
    await vi.advanceTimersByTimeAsync(0)
    expect(callsOf('forget_backtest')).toEqual([{ pid: 77, dataDir: '/data/ABC' }])
  })

  it('takes its copy back when another page stored the run at the same time and forgot it first', async () => {
    const undone: string[] = []
    host.handlers.forget_backtest = () => false
    scope.stop()
    make(async (path) => (reports.push(path), { over: true, undo: async () => void undone.push(path) }))
    await run.resume('/data/ABC')
    answers = [status({ running: false, found_report: '/data/ABC/lrv_report.htm' })]
    await vi.advanceTimersByTimeAsync(2000)
    expect(reports).toEqual(['/data/ABC/lrv_report.htm'])
    expect(undone).toEqual(['/data/ABC/lrv_report.htm'])
    host.handlers.forget_backtest = () => true
    answers = [status({ running: false, found_report: '/data/ABC/lrv_report.htm' })]
    scope.stop()
    make(async (path) => (reports.push(path), { over: true, undo: async () => void undone.push(path) }))
    await run.resume('/data/ABC')
    await vi.advanceTimersByTimeAsync(2000)
    expect(undone).toHaveLength(1)
  })

  it('follows the kept runs of several terminals, each with its own poll, the shown one as current', async () => {
    host.handlers.recorded_backtest = (args) =>
      args.dataDir === '/data/A' ? { pid: 77, started_at_ms: 500, ini_path: '' } : { pid: 88, started_at_ms: 600, ini_path: '' }
    run.show('/data/B')
    await run.resume('/data/A')
    await run.resume('/data/B')
    expect(run.pid.value).toBe(88)
    expect(run.others.value).toEqual([{ pid: 77, dataDir: '/data/A' }])
    host.handlers.backtest_status = (args) =>
      args.pid === 77 ? status({ running: false, found_report: '/data/A/lrv_report.htm' }) : status()
    await vi.advanceTimersByTimeAsync(2000)
    expect(reports).toEqual(['/data/A/lrv_report.htm'])
    expect(run.others.value).toEqual([])
    expect(run.pid.value).toBe(88)
    await vi.advanceTimersByTimeAsync(4000)
    expect(callsOf('backtest_status').filter((a) => a.pid === 88)).toHaveLength(3)
  })
})
