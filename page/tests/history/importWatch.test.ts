import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, type EffectScope } from 'vue'
import type { ImportStatus } from '../../src/history/importCommands'
import { COLD_START_TICKS, createImportWatch, type ImportWatch, type WatchEnd } from '../../src/history/importWatch'
import { deferred } from '../lists/deferred'
import { callNames, callsOf, host, resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const EXE = '/t/terminal64.exe'

let scope: EffectScope
let watch: ImportWatch
let ends: WatchEnd[]
let stages: string[]
let running: boolean[]
let done: ImportStatus | null
let stage: string | null

// Each running check takes the next scripted answer; the last one repeats.
function nextRunning() {
  return running.length > 1 ? running.shift()! : running[0]
}

function start(exe: string | null = EXE) {
  watch.start(5000, exe, { stage: (t) => stages.push(t), end: (e) => ends.push(e) })
}

const ticks = (n: number) => vi.advanceTimersByTimeAsync(n * 1000)

beforeEach(() => {
  vi.useFakeTimers()
  ends = []
  stages = []
  running = [true]
  done = null
  stage = null
  resetHost({
    mt5_import_status: () => done,
    mt5_import_stage: () => stage,
    terminal_running: () => nextRunning(),
  })
  scope = effectScope()
  watch = scope.run(() => createImportWatch())!
})

afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

describe('a terminal not yet seen', () => {
  let processUp: boolean[]
  beforeEach(() => {
    processUp = [true]
    host.handlers.backtest_status = (args: unknown) => {
      expect(args).toMatchObject({ pid: 77, dataDir: '/data/T' })
      return { running: processUp.length > 1 ? processUp.shift()! : processUp[0], found_report: null, test_finished: false, log_tail: null }
    }
  })
  const startWith = () => watch.start(5000, EXE, { stage: (t) => stages.push(t), end: (e) => ends.push(e) }, { pid: 77, dataDir: '/data/T' })

  it('is waited for through a slow start while its process lives, then watched by the three-miss rule', async () => {
    running = [...Array(8).fill(false), true, false, false, false]
    startWith()
    await ticks(11)
    expect(ends).toEqual([])
    await ticks(1)
    expect(ends).toEqual([{ kind: 'terminalGone' }])
  })

  it('ends the watch three ticks after its process has ended', async () => {
    running = [false]
    processUp = [true, true, false]
    startWith()
    await ticks(4)
    expect(ends).toEqual([])
    await ticks(1)
    expect(ends).toEqual([{ kind: 'terminalGone' }])
  })
})

describe('the abort rule', () => {
  it.each([
    ['running, then three misses', [true, false, false, false], 4],
    ['misses before the first sighting do not count', [false, false, false, true, false, false, false], 7],
    ['a terminal that never comes up has a cold start\'s time', Array<boolean>(COLD_START_TICKS + 2).fill(false), COLD_START_TICKS + 2],
    ['a terminal seen once, then gone', [false, false, true, false, false, false], 6],
    ['a sighting resets the count', [true, false, false, true, false, false, false], 7],
    ['three misses right after the first tick', [true, false, false, false, true], 4],
  ])('%s', async (_name, sequence, abortTick) => {
    running = [...sequence, true]
    start()
    await ticks(abortTick - 1)
    expect(ends).toEqual([])
    await ticks(1)
    expect(ends).toEqual([{ kind: 'terminalGone' }])
    expect(watch.watching()).toBe(false)
    await ticks(5)
    expect(callsOf('terminal_running')).toHaveLength(abortTick)
  })

  it('failed running checks are not counted as misses', async () => {
    running = [true]
    start()
    await ticks(1)
    host.handlers.terminal_running = () => {
      throw 'powershell gone'
    }
    await ticks(5)
    expect(ends).toEqual([])
  })

  it('without an executable no running check is made', async () => {
    start(null)
    await ticks(3)
    expect(callsOf('terminal_running')).toEqual([])
    expect(callNames()).toEqual(Array(3).fill(['mt5_import_status', 'mt5_import_stage']).flat())
  })
})

describe('the done file', () => {
  it.each([
    [{ done: true, ok: true, message: 'OK ticks 8 (bars auto from ticks)' }],
    [{ done: true, ok: false, message: 'ERROR: CustomSymbolCreate failed 5304' }],
    [{ done: true, ok: false, message: '' }],
  ])('ends the watch with %j and asks nothing more', async (status) => {
    start()
    await ticks(2)
    done = status
    await ticks(1)
    expect(ends).toEqual([{ kind: 'done', status }])
    const calls = host.calls.length
    await ticks(5)
    expect(host.calls.length).toBe(calls)
  })

  it('asks with the start mark, a second after the start, once a second', async () => {
    start()
    await vi.advanceTimersByTimeAsync(999)
    expect(host.calls).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(callsOf('mt5_import_status')).toEqual([{ minMtimeMs: 5000, terminalExe: EXE }])
    await ticks(2)
    expect(callNames()).toEqual(Array(3).fill(['mt5_import_status', 'mt5_import_stage', 'terminal_running']).flat())
  })

  it('passes every stage text on and keeps watching while the status read fails', async () => {
    start()
    stage = 'symbol ready, opening csv'
    await ticks(1)
    host.handlers.mt5_import_status = () => {
      throw 'disk gone'
    }
    await ticks(2)
    expect(stages).toEqual(['symbol ready, opening csv'])
    host.handlers.mt5_import_status = () => ({ done: true, ok: true, message: 'OK ticks 1' })
    await ticks(1)
    expect(ends).toHaveLength(1)
  })
})

describe('no time limit', () => {
  it('watches an import that shows one stage for an hour until its done file comes', async () => {
    start()
    stage = 'writing ticks'
    await vi.advanceTimersByTimeAsync(60 * 60 * 1000)
    expect(ends).toEqual([])
    expect(watch.watching()).toBe(true)
    done = { done: true, ok: true, message: 'OK ticks 5' }
    await ticks(1)
    expect(ends).toEqual([{ kind: 'done', status: done }])
  })

  it('also watches on while every call fails, until it is stopped', async () => {
    host.handlers.mt5_import_status = () => {
      throw 'disk gone'
    }
    start()
    await vi.advanceTimersByTimeAsync(30 * 60 * 1000)
    expect(ends).toEqual([])
    watch.stop()
    const calls = callsOf('mt5_import_status').length
    await ticks(5)
    expect(callsOf('mt5_import_status')).toHaveLength(calls)
    expect(ends).toEqual([])
  })
})

describe('one tick at a time and late answers', () => {
  it('waits for a slow call before the next tick', async () => {
    const slow = deferred<boolean>()
    host.handlers.terminal_running = () => slow.promise
    start()
    await ticks(10)
    expect(callsOf('mt5_import_status')).toHaveLength(1)
    slow.resolve(true)
    await ticks(1)
    expect(callsOf('mt5_import_status')).toHaveLength(2)
  })

  it.each([
    ['mt5_import_status', 1],
    ['mt5_import_stage', 2],
    ['terminal_running', 3],
  ])(
    'drops a late %s answer after a stop and asks nothing more',
    async (name, calls) => {
      const slow = deferred<unknown>()
      host.handlers[name] = () => slow.promise
      start()
      stage = 'writing bars'
      await ticks(1)
      watch.stop()
      slow.resolve(name === 'terminal_running' ? false : { done: true, ok: true, message: 'OK ticks 1' })
      await ticks(5)
      expect(ends).toEqual([])
      expect(stages).toEqual(name === 'mt5_import_status' || name === 'mt5_import_stage' ? [] : ['writing bars'])
      expect(host.calls).toHaveLength(calls)
    },
  )

  it('makes no call after its scope ends', async () => {
    start()
    await ticks(1)
    scope.stop()
    const calls = host.calls.length
    await ticks(10)
    expect(host.calls.length).toBe(calls)
  })

  it('a new start ends the watch before it without its end hook', async () => {
    running = [true, false, false]
    start()
    await ticks(2)
    start()
    await ticks(2)
    expect(ends).toEqual([])
  })
})
