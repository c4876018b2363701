import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, type EffectScope } from 'vue'
import type { SymbolList } from '../../src/terminal/testerRecords'
import { useSymbolsExport, type ExportEnd, type SymbolsExport } from '../../src/terminal/useSymbolsExport'
import { deferred } from '../lists/deferred'
import { callNames, callsOf, host, resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

function list(server: string | null, names: string[], login: string | null = '123'): SymbolList {
  return { server, login, symbols: names.map((name) => ({ name, path: `Forex\\${name}`, watch: true })), mtime_ms: 5 }
}

let scope: EffectScope
let ctl: SymbolsExport
let texts: string[]
let reads: Array<SymbolList | null | (() => unknown)>

function nextRead() {
  const next = reads.length > 1 ? reads.shift()! : reads[0]
  return typeof next === 'function' ? next() : next
}

beforeEach(() => {
  vi.useFakeTimers()
  texts = []
  reads = [null]
  resetHost({
    terminal_holder: () => null,
    start_symbols_export: () => ({ pid: 9, started_at_ms: 7000 }),
    read_symbols_export: () => nextRead(),
    close_terminal: () => true,
  })
  scope = effectScope()
  ctl = scope.run(() => useSymbolsExport((text) => texts.push(text)))!
})

afterEach(() => {
  scope.stop()
  vi.useRealTimers()
})

function refresh(): Promise<ExportEnd> {
  return ctl.refresh('/t/terminal64.exe', '/data/ABC', '123', 'Demo', 'EURUSD.c')
}

describe('loadCache', () => {
  it.each([
    ['123', '123'],
    [null, null],
  ])('reads the list cached for login %j', async (login, expectLogin) => {
    reads = [list('Demo', ['EURUSD', 'GBPUSD'])]
    await ctl.loadCache(login)
    expect(callsOf('read_symbols_export')).toEqual([{ minMtimeMs: 0, expectLogin, terminalExe: null }])
    expect(ctl.symbols.value.map((s) => s.name)).toEqual(['EURUSD', 'GBPUSD'])
    expect(ctl.server.value).toBe('Demo')
  })

  it('empties the list when nothing is cached and keeps it when the read fails', async () => {
    reads = [list('Demo', ['EURUSD']), null]
    await ctl.loadCache('1')
    await ctl.loadCache('2')
    expect(ctl.symbols.value).toEqual([])
    expect(ctl.server.value).toBeNull()
    reads = [list('Demo', ['EURUSD'])]
    await ctl.loadCache('1')
    reads = [
      () => {
        throw 'disk gone'
      },
    ]
    await ctl.loadCache('1')
    expect(texts).toEqual(['Failed to read symbols: disk gone'])
    expect(ctl.symbols.value.map((s) => s.name)).toEqual(['EURUSD'])
  })

  it('drops the answer of a load that a later load has overtaken', async () => {
    const slow = deferred<SymbolList | null>()
    reads = [() => slow.promise, list('Other', ['XAUUSD'])]
    const older = ctl.loadCache('1')
    await ctl.loadCache('2')
    slow.resolve(list('Demo', ['EURUSD']))
    await older
    expect(ctl.symbols.value.map((s) => s.name)).toEqual(['XAUUSD'])
  })
})

describe('refresh', () => {
  it('starts the export, polls every 2 s from its start time and takes the list', async () => {
    reads = [null, list('Demo', ['EURUSD', 'XAUUSD'])]
    const end = refresh()
    await vi.advanceTimersByTimeAsync(0)
    expect(ctl.exporting.value).toBe(true)
    expect(callsOf('start_symbols_export')).toEqual([
      { terminalExe: '/t/terminal64.exe', dataDir: '/data/ABC', login: '123', server: 'Demo', manualSymbol: 'EURUSD.c' },
    ])
    await vi.advanceTimersByTimeAsync(1999)
    expect(callsOf('read_symbols_export')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(4001)
    expect(await end).toEqual({ outcome: 'list', started: true, pid: 9 })
    expect(callsOf('read_symbols_export')).toEqual([
      { minMtimeMs: 7000, expectLogin: '123', terminalExe: '/t/terminal64.exe' },
      { minMtimeMs: 7000, expectLogin: '123', terminalExe: '/t/terminal64.exe' },
    ])
    expect(ctl.exporting.value).toBe(false)
    expect(ctl.symbols.value.map((s) => s.name)).toEqual(['EURUSD', 'XAUUSD'])
    expect(texts).toEqual(['Exporting symbols: compiling script and starting terminal…', '✅ Symbols updated: 2 (Demo)'])
  })

  it('reports an empty list without a server with "?"', async () => {
    reads = [list(null, [], null)]
    const end = refresh()
    await vi.advanceTimersByTimeAsync(2000)
    await end
    expect(texts.at(-1)).toBe('✅ Symbols updated: 0 (?)')
  })

  it('leaves a running terminal alone: no start, no poll, no close', async () => {
    host.handlers.terminal_holder = () => ({ holder: 'trader' })
    expect(await refresh()).toEqual({ outcome: 'terminalRunning', started: false, pid: null })
    expect(callNames()).toEqual(['terminal_holder'])
    expect(texts.at(-1)).toBe('Close the MT5 terminal before refreshing symbols')
    expect(ctl.exporting.value).toBe(false)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callNames()).toEqual(['terminal_holder'])
  })

  it('never polls when the start fails', async () => {
    host.handlers.start_symbols_export = () => {
      throw 'MQL5 compilation failed (no .ex5 produced)'
    }
    expect(await refresh()).toEqual({ outcome: 'failed', started: false, pid: null })
    expect(texts.at(-1)).toBe('Symbols export error: MQL5 compilation failed (no .ex5 produced)')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('read_symbols_export')).toHaveLength(0)
    expect(ctl.exporting.value).toBe(false)
  })

  // The script alone may wait 60 s for the log-in and 30 s for the list, after the terminal's start.
  it('gives up after 120 s, closes the terminal and keeps the list', async () => {
    reads = [list('Demo', ['EURUSD'])]
    await ctl.loadCache('123')
    reads = [null]
    const end = refresh()
    await vi.advanceTimersByTimeAsync(92_000)
    expect(ctl.exporting.value).toBe(true)
    expect(callsOf('close_terminal')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(28_000)
    expect(ctl.exporting.value).toBe(true)
    expect(callsOf('close_terminal')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(2000)
    expect(await end).toEqual({ outcome: 'timeout', started: true, pid: 9 })
    expect(texts.at(-1)).toBe('⚠️ Symbols export did not finish within 90s')
    // only the export's own terminal, by its pid: the core ends it only while the run's claim names it
    expect(callsOf('close_terminal')).toEqual([{ terminalExe: '/t/terminal64.exe', pid: 9 }])
    expect(ctl.symbols.value.map((s) => s.name)).toEqual(['EURUSD'])
  })

  it('keeps one read in flight', async () => {
    const slow = deferred<SymbolList | null>()
    reads = [() => slow.promise, list('Demo', [])]
    const end = refresh()
    await vi.advanceTimersByTimeAsync(20_000)
    expect(callsOf('read_symbols_export')).toHaveLength(1)
    slow.resolve(null)
    await vi.advanceTimersByTimeAsync(2000)
    await end
    expect(callsOf('read_symbols_export')).toHaveLength(2)
  })

  it('says that the terminal never logged in, as the script wrote it', async () => {
    reads = [
      null,
      () => {
        throw 'no login'
      },
    ]
    const end = refresh()
    await vi.advanceTimersByTimeAsync(4000)
    expect(await end).toEqual({ outcome: 'failed', started: true, pid: 9 })
    expect(texts.at(-1)).toBe('Symbols export error: no login')
    expect(callsOf('close_terminal')).toHaveLength(0)
  })

  it('ends with the failure of a read', async () => {
    reads = [
      () => {
        throw 'bridge down'
      },
    ]
    const end = refresh()
    await vi.advanceTimersByTimeAsync(2000)
    expect(await end).toEqual({ outcome: 'failed', started: true, pid: 9 })
    expect(texts.at(-1)).toBe('Symbols export error: bridge down')
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('read_symbols_export')).toHaveLength(1)
  })

  it('answers a second refresh while one runs as busy', async () => {
    const end = refresh()
    expect(await refresh()).toEqual({ outcome: 'busy', started: false, pid: null })
    reads = [list('Demo', ['EURUSD'])]
    await vi.advanceTimersByTimeAsync(2000)
    await end
    expect(callsOf('start_symbols_export')).toHaveLength(1)
  })

  it('drops the list of an export when a load for another account came meanwhile', async () => {
    const end = refresh()
    await vi.advanceTimersByTimeAsync(0)
    reads = [list('Live', ['US30'], '999')]
    await ctl.loadCache('999')
    reads = [list('Demo', ['EURUSD'])]
    await vi.advanceTimersByTimeAsync(2000)
    await end
    expect(ctl.symbols.value.map((s) => s.name)).toEqual(['US30'])
    expect(texts.filter((t) => t.startsWith('✅'))).toEqual([])
  })
})

describe('cancel and the end of the scope', () => {
  it('cancel ends a waiting refresh without a text and without closing the terminal', async () => {
    const end = refresh()
    await vi.advanceTimersByTimeAsync(2000)
    ctl.cancel()
    expect(await end).toEqual({ outcome: 'cancelled', started: true, pid: 9 })
    expect(ctl.exporting.value).toBe(false)
    expect(texts).toEqual(['Exporting symbols: compiling script and starting terminal…'])
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('read_symbols_export')).toHaveLength(1)
    expect(callsOf('close_terminal')).toHaveLength(0)
  })

  it('cancel during the start lets no poll begin', async () => {
    const launch = deferred<unknown>()
    host.handlers.start_symbols_export = () => launch.promise
    const end = refresh()
    await vi.advanceTimersByTimeAsync(0)
    ctl.cancel()
    launch.resolve({ pid: 9, started_at_ms: 7000 })
    expect(await end).toEqual({ outcome: 'cancelled', started: true, pid: 9 })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('read_symbols_export')).toHaveLength(0)
  })

  it('drops a read answered after the scope ended and polls no more', async () => {
    const late = deferred<SymbolList | null>()
    reads = [() => late.promise]
    void refresh()
    await vi.advanceTimersByTimeAsync(2000)
    scope.stop()
    late.resolve(list('Demo', ['EURUSD']))
    await vi.advanceTimersByTimeAsync(10_000)
    expect(ctl.symbols.value).toEqual([])
    expect(texts).toEqual(['Exporting symbols: compiling script and starting terminal…'])
    expect(callsOf('read_symbols_export')).toHaveLength(1)
  })

  it('the end of the scope stops the poll', async () => {
    void refresh()
    await vi.advanceTimersByTimeAsync(0)
    scope.stop()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(callsOf('read_symbols_export')).toHaveLength(0)
  })
})
