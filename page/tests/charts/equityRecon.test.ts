import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, shallowRef, type EffectScope } from 'vue'
import { chartTradesOf, type DirectionFilter } from '../../src/charts/equitySeries'
import type { ReconCommands } from '../../src/charts/reconCommands'
import { useEquityRecon, type ReconBasis } from '../../src/charts/useEquityRecon'
import type { EquityResult, ReconSummary } from '../../src/charts/storedRecon'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { Trade } from '../../src/stats/records'
import { DAY, trade, utc } from '../fixtures/tradeFactory'

const T0 = utc('2024-02-01')

function tradesOf(count: number): Trade[] {
  return Array.from({ length: count }, (_, i) =>
    trade({
      ticket: i + 1,
      symbol: i % 2 ? 'GBPUSD' : 'EURUSD.pro',
      type: i % 3 ? 'buy' : 'sell',
      openTimeMs: T0 + i * DAY,
      closeTimeMs: T0 + i * DAY + 3_600_000,
      profit: 10 + i,
    }),
  )
}

function result(dd: number): EquityResult {
  return { points: [[T0, 1000, 990]], bars: 1, max_eq_dd: dd, max_eq_dd_pct: dd / 10, min_equity: 990, quality_pct: 99, bars_covered: 10, bars_expected: 10 }
}

function basisOf(trades: Trade[], direction: DirectionFilter = 'both'): ReconBasis {
  return { trades, chartTrades: chartTradesOf(trades, direction), maps: null, direction, deposit: 1000, initialBal: 1000, lotNormalize: false, defaultLot: null }
}

interface Held<T> {
  promise: Promise<T>
  resolve(v: T): void
  reject(e: unknown): void
}

function held<T>(): Held<T> {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((a, b) => {
    resolve = a
    reject = b
  })
  return { promise, resolve, reject }
}

const TERMINAL = {
  platform: 'mt5',
  data_dir: '/data/T1',
  install_dir: '/i',
  terminal_exe: '/i/terminal64.exe',
  broker_hint: null,
  installed: true,
  has_tester: true,
}

// The core as the flows see it: each command answers through a handler the test may replace.
function fakeCore() {
  const calls: [keyof ReconCommands, unknown[]][] = []
  const h: { [K in keyof ReconCommands]: (...args: Parameters<ReconCommands[K]>) => ReturnType<ReconCommands[K]> } = {
    checkM1Cache: async () => ({ ok: true, missing: [] }),
    discoverMt5: async () => ({ instances: [TERMINAL], common_files: null }),
    listAccounts: async () => [
      { login: '1', server: 'Old', last_seen_ms: 1 },
      { login: '2', server: 'Demo', last_seen_ms: 5 },
    ],
    readSymbolsExport: async () => null,
    scannedFeeds: async () => [],
    terminalHolder: async () => null,
    startM1Export: async () => ({ pid: 9, started_at_ms: 777 }),
    m1ExportStatus: async () => null,
    reconstructEquity: async () => result(1),
    reconAvailable: async () => true,
    reconstructTicks: async () => result(2),
    prepareM1Cache: async () => 1,
    cancelRecon: async () => null,
  }
  const commands = Object.fromEntries(
    (Object.keys(h) as (keyof ReconCommands)[]).map((name) => [
      name,
      (...args: unknown[]) => {
        calls.push([name, args])
        return (h[name] as (...a: unknown[]) => unknown)(...args)
      },
    ]),
  ) as unknown as ReconCommands
  return { h, calls, commands, names: () => calls.map((c) => c[0]), argsOf: (name: keyof ReconCommands) => calls.filter((c) => c[0] === name).map((c) => c[1]) }
}

let core: ReturnType<typeof fakeCore>
let scopes: EffectScope[] = []

function setup(trades: Trade[], initialRecon: EquityResult | null = null) {
  const scope = effectScope()
  scopes.push(scope)
  const basis = shallowRef(basisOf(trades))
  const recon: (ReconSummary | null)[] = []
  const full: EquityResult[] = []
  const t = (key: string) => i18nInstance.global.t(key)
  const c = scope.run(() =>
    useEquityRecon({ basis, initialRecon, events: { recon: (s) => recon.push(s), reconFull: (r) => full.push(r) }, t, commands: core.commands }),
  )!
  return { c, basis, recon, full, scope }
}

// Lets every settled answer run its continuation.
async function settle() {
  await vi.advanceTimersByTimeAsync(0)
}

beforeEach(() => {
  vi.useFakeTimers()
  localStorage.clear()
  core = fakeCore()
})

afterEach(() => {
  for (const s of scopes) s.stop()
  scopes = []
  vi.useRealTimers()
})

describe('at creation', () => {
  it('reconstructs from the M1 history files when they cover the trades, and hands the result on', async () => {
    const trades = tradesOf(3)
    const v = setup(trades)
    v.c.start()
    await settle()
    expect(core.names()).toEqual(['checkM1Cache', 'reconstructEquity'])
    const [deposit, ins] = core.argsOf('reconstructEquity')[0] as [number, { symbol: string; dir: number }[]]
    expect(deposit).toBe(1000)
    expect(ins.map((i) => [i.symbol, i.dir])).toEqual([['EURUSD.pro', -1], ['GBPUSD', 1], ['EURUSD.pro', 1]])
    expect(v.c.reconstruction.value).toEqual(result(1))
    expect(v.recon).toEqual([{ dd: 1, pct: 0.1, quality: 99 }])
    expect(v.full).toEqual([result(1)])
    expect(v.c.busy.value).toBe(false)
  })

  it('stays quiet when the history is missing or the check fails', async () => {
    core.h.checkM1Cache = async () => ({ ok: false, missing: ['GBPUSD'] })
    const a = setup(tradesOf(2))
    a.c.start()
    await settle()
    core.h.checkM1Cache = () => Promise.reject('common folder not found')
    const b = setup(tradesOf(2))
    b.c.start()
    await settle()
    expect(core.names()).toEqual(['checkM1Cache', 'checkM1Cache'])
    expect([a.c.error.value, b.c.error.value, a.c.reconstruction.value, b.c.reconstruction.value]).toEqual(['', '', null, null])
  })

  it('shows a stored reconstruction at once with its summary, runs nothing and stores nothing', async () => {
    const v = setup(tradesOf(2), result(7))
    v.c.start()
    await settle()
    expect(core.names()).toEqual([])
    expect(v.c.reconstruction.value).toEqual(result(7))
    expect(v.recon).toEqual([{ dd: 7, pct: 0.7, quality: 99 }])
    expect(v.full).toEqual([])
  })

  it('reuses the last result of the same trade list when opened again', async () => {
    const trades = tradesOf(2)
    const first = setup(trades)
    first.c.start()
    await settle()
    first.scope.stop()
    const again = setup(trades)
    again.c.start()
    await settle()
    expect(core.names()).toEqual(['checkM1Cache', 'reconstructEquity'])
    expect(again.c.reconstruction.value).toEqual(result(1))
    expect(again.recon).toEqual([{ dd: 1, pct: 0.1, quality: 99 }])
  })

  it('cancels a run still in flight when the chart goes, and writes nothing after', async () => {
    const answer = held<EquityResult>()
    core.h.reconstructEquity = () => answer.promise
    const v = setup(tradesOf(2))
    v.c.start()
    await settle()
    v.scope.stop()
    expect(core.names()).toEqual(['checkM1Cache', 'reconstructEquity', 'cancelRecon'])
    answer.resolve(result(3))
    await settle()
    expect(v.recon).toEqual([])
    expect(v.c.reconstruction.value).toBeNull()
  })
})

describe('the export through the terminal', () => {
  beforeEach(() => {
    core.h.checkM1Cache = async () => ({ ok: false, missing: ['EURUSD.pro'] })
  })

  it('discovers the terminal, picks the most recent account, exports, polls every 1.5 s and reconstructs', async () => {
    const trades = tradesOf(3)
    const v = setup(trades)
    const statuses: string[] = []
    const run = v.c.startReconstruction(false)
    statuses.push(v.c.status.value)
    await settle()
    statuses.push(v.c.status.value)
    // Asked again once discovery has chosen the terminal whose files they would be.
    expect(core.names()).toEqual(['checkM1Cache', 'discoverMt5', 'listAccounts', 'checkM1Cache', 'terminalHolder', 'startM1Export'])
    expect(core.argsOf('terminalHolder')).toEqual([['/i/terminal64.exe']])
    expect(core.argsOf('checkM1Cache').map((a) => a[1])).toEqual([null, '/i/terminal64.exe'])
    expect(core.argsOf('startM1Export')[0]).toEqual([
      {
        terminalExe: '/i/terminal64.exe',
        dataDir: '/data/T1',
        symbols: ['EURUSD.pro', 'GBPUSD'],
        fromUnix: (T0 - 2 * DAY) / 1000,
        toUnix: (T0 + 2 * DAY + 3_600_000 + DAY) / 1000,
        login: '2',
        server: 'Demo',
      },
    ])
    expect(localStorage.getItem('lrv.recon.terminal')).toBe('/data/T1')
    expect(localStorage.getItem('lrv.recon.account')).toBe('2|Demo')
    await vi.advanceTimersByTimeAsync(1499)
    expect(core.argsOf('m1ExportStatus')).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    // The status and the files are those of the terminal that exports.
    expect(core.argsOf('m1ExportStatus')).toEqual([[777, '/i/terminal64.exe']])
    core.h.m1ExportStatus = async () => ({ ok: true, message: '' })
    await vi.advanceTimersByTimeAsync(1500)
    await run
    expect(statuses).toEqual(['Checking M1 cache…', 'Exporting M1 history (terminal is starting)…'])
    expect(core.names().slice(-2)).toEqual(['m1ExportStatus', 'reconstructEquity'])
    expect(core.argsOf('reconstructEquity')[0][2]).toEqual({ terminalExe: '/i/terminal64.exe' })
    expect(v.c.reconstruction.value).toEqual(result(1))
    expect([v.c.busy.value, v.c.error.value, v.c.status.value]).toEqual([false, '', ''])
    expect(v.full).toEqual([result(1)])
    // The next check asks the chosen terminal's files.
    core.h.checkM1Cache = async () => ({ ok: true, missing: [] })
    await v.c.startReconstruction(false)
    expect(core.argsOf('checkM1Cache')[1][1]).toBe('/i/terminal64.exe')
    expect(core.argsOf('reconstructEquity')[1][2]).toEqual({ terminalExe: '/i/terminal64.exe' })
  })

  it('without a chosen terminal a check that cannot tell the common folder asks again through the terminal discovered', async () => {
    core.h.checkM1Cache = async (_trades, exe) => {
      if (exe === null) throw new Error('no terminal chosen: the common folder could be that of the Wine prefix /h/.wine, /h/.mt5; choose a terminal')
      return { ok: true, missing: [] }
    }
    const v = setup(tradesOf(3))
    await v.c.startReconstruction(false)
    expect(core.names()).toEqual(['checkM1Cache', 'discoverMt5', 'listAccounts', 'checkM1Cache', 'reconstructEquity'])
    expect(core.argsOf('reconstructEquity')[0][2]).toEqual({ terminalExe: '/i/terminal64.exe' })
    expect(v.c.error.value).toBe('')
    expect(v.c.reconstruction.value).toEqual(result(1))
  })

  it('keeps one status call in flight however long it takes', async () => {
    const answer = held<{ ok: boolean; message: string } | null>()
    core.h.m1ExportStatus = () => answer.promise
    const v = setup(tradesOf(2))
    void v.c.startReconstruction(false)
    await vi.advanceTimersByTimeAsync(20_000)
    expect(core.argsOf('m1ExportStatus')).toHaveLength(1)
    core.h.m1ExportStatus = async () => null
    answer.resolve(null)
    await vi.advanceTimersByTimeAsync(1500)
    expect(core.argsOf('m1ExportStatus')).toHaveLength(2)
  })

  it('fails at the time limit and ignores the answer that comes after it', async () => {
    const answer = held<{ ok: boolean; message: string } | null>()
    core.h.m1ExportStatus = () => answer.promise
    const v = setup(tradesOf(2))
    const run = v.c.startReconstruction(false)
    await vi.advanceTimersByTimeAsync(600_000)
    await run
    expect([v.c.busy.value, v.c.error.value]).toEqual([false, 'Error: M1 export timed out'])
    answer.resolve({ ok: true, message: '' })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(core.argsOf('reconstructEquity')).toEqual([])
    expect(core.argsOf('m1ExportStatus')).toHaveLength(1)
    expect(v.c.error.value).toBe('Error: M1 export timed out')
  })

  it.each<[string, () => Promise<{ ok: boolean; message: string } | null>, string]>([
    ['the script reports a failure', async () => ({ ok: false, message: 'symbol not found: GBPUSD' }), 'Error: symbol not found: GBPUSD'],
    ['the status call fails', () => Promise.reject('Common\\Files not found'), 'Common\\Files not found'],
  ])('shows the error when %s', async (_name, status, shown) => {
    core.h.m1ExportStatus = status
    const v = setup(tradesOf(2))
    const run = v.c.startReconstruction(false)
    await vi.advanceTimersByTimeAsync(1500)
    await run
    expect(v.c.error.value).toBe(shown)
    expect(core.argsOf('reconstructEquity')).toEqual([])
  })

  it('fails without an installed terminal', async () => {
    core.h.discoverMt5 = async () => ({ instances: [{ ...TERMINAL, installed: false }], common_files: null })
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(v.c.error.value).toBe('Error: No installed MT5 terminal found')
  })

  it('leaves a running terminal to the user: no export starts and the import page\'s refusal shows', async () => {
    core.h.checkM1Cache = async () => ({ ok: false, missing: ['EURUSD'] })
    core.h.terminalHolder = async () => ({ holder: 'trader' })
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(core.argsOf('startM1Export')).toEqual([])
    expect(v.c.error.value).toBe('Close the MT5 terminal before export — it is already running.')
  })

  it('shows a terminal busy with a test of this program as running that test, and starts no export', async () => {
    core.h.checkM1Cache = async () => ({ ok: false, missing: ['EURUSD'] })
    core.h.terminalHolder = async () => ({ holder: 'test', pid: 41, data_dir: TERMINAL.data_dir })
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(core.argsOf('terminalHolder')).toEqual([[TERMINAL.terminal_exe]])
    expect(core.argsOf('startM1Export')).toEqual([])
    expect(v.c.error.value).toBe('Test is running, please wait…')
  })

  it.each([
    ['an M1 export', 'm1_export', 'Exporting M1 history (terminal is starting)…'],
    ['a symbol export', 'symbols_export', 'Exporting symbols: compiling script and starting terminal…'],
    ['a history import', 'history_import', 'Importing history into MT5…'],
  ] as const)(
    'shows a terminal held by %s of this program (another view or instance) as busy with it, and starts no export',
    async (_, kind, text) => {
      core.h.checkM1Cache = async () => ({ ok: false, missing: ['EURUSD'] })
      core.h.terminalHolder = async () => ({ holder: 'script', run: kind, over: false })
      const v = setup(tradesOf(2))
      await v.c.startReconstruction(false)
      expect(core.argsOf('terminalHolder')).toEqual([[TERMINAL.terminal_exe]])
      expect(core.argsOf('startM1Export')).toEqual([])
      expect(v.c.error.value).toBe(text)
    },
  )

  it('ends quietly when cancelled during the export, and drops the answers after it', async () => {
    const v = setup(tradesOf(2))
    const run = v.c.startReconstruction(false)
    await vi.advanceTimersByTimeAsync(1500)
    v.c.cancelReconstruction()
    await run
    expect([v.c.busy.value, v.c.error.value, v.c.status.value]).toEqual([false, '', ''])
    expect(core.names()).toContain('cancelRecon')
    core.h.m1ExportStatus = async () => ({ ok: true, message: '' })
    await vi.advanceTimersByTimeAsync(10_000)
    expect(core.argsOf('m1ExportStatus')).toHaveLength(1)
    expect(core.argsOf('reconstructEquity')).toEqual([])
  })

  it('skips the export when forced is false and the history is there, and exports when forced', async () => {
    core.h.checkM1Cache = async () => ({ ok: true, missing: [] })
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(core.names()).toEqual(['checkM1Cache', 'reconstructEquity'])
    core.h.m1ExportStatus = async () => ({ ok: true, message: '' })
    const forced = v.c.startReconstruction(true)
    await vi.advanceTimersByTimeAsync(1500)
    await forced
    expect(core.names().slice(2)).toEqual(['discoverMt5', 'listAccounts', 'terminalHolder', 'startM1Export', 'm1ExportStatus', 'reconstructEquity'])
  })
})

describe('cancel', () => {
  it('ends quietly when the core stops a reconstruction with "cancelled"', async () => {
    const answer = held<EquityResult>()
    core.h.reconstructEquity = () => answer.promise
    const v = setup(tradesOf(2))
    const run = v.c.startReconstruction(false)
    await settle()
    expect(v.c.status.value).toBe('Computing equity…')
    v.c.cancelReconstruction()
    answer.reject('cancelled')
    await run
    expect([v.c.busy.value, v.c.error.value, v.c.status.value, v.c.reconstruction.value]).toEqual([false, '', '', null])
  })

  it('drops the answer of a command that finished although cancelled', async () => {
    const answer = held<EquityResult>()
    core.h.reconstructEquity = () => answer.promise
    const v = setup(tradesOf(2))
    const run = v.c.startReconstruction(false)
    await settle()
    v.c.cancelReconstruction()
    answer.resolve(result(4))
    await run
    expect([v.c.busy.value, v.c.error.value, v.c.reconstruction.value]).toEqual([false, '', null])
    expect(v.recon).toEqual([])
  })

  it('stops before the next command when cancelled between two', async () => {
    const check = held<{ ok: boolean; missing: string[] }>()
    core.h.checkM1Cache = () => check.promise
    const v = setup(tradesOf(2))
    const run = v.c.startReconstruction(false)
    await settle()
    v.c.cancelReconstruction()
    check.resolve({ ok: false, missing: ['GBPUSD'] })
    await run
    expect(core.names()).toEqual(['checkM1Cache', 'cancelRecon'])
    expect(v.c.error.value).toBe('')
  })
})

describe('the feed cache', () => {
  beforeEach(() => localStorage.setItem('lrv.recon.source', 'duka'))

  it('fails without a cache folder', async () => {
    localStorage.setItem('lrv.recon.dukaKind', 'm1')
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(v.c.error.value).toBe('Error: Dukascopy cache folder is not set')
    expect(core.names()).toEqual([])
  })

  it.each<['ticks' | 'm1', 'reconstructTicks' | 'prepareM1Cache', string, string[]]>([
    ['ticks', 'reconstructTicks', 'no ticks in cache for GBPUSD, EURUSD', ['reconstructTicks']],
    ['m1', 'prepareM1Cache', 'no M1 bars in cache for GBPUSD, EURUSD', ['prepareM1Cache']],
  ])('shows the missing cache of the kind %s in the user\'s language with the symbols the core names', async (kind, command, refusal, names) => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    localStorage.setItem('lrv.recon.dukaKind', kind)
    core.h[command] = (() => Promise.reject(refusal)) as never
    const v = setup(tradesOf(3))
    await v.c.startReconstruction(false)
    expect(core.names()).toEqual(names)
    expect(v.c.error.value).toBe('No Dukascopy cache data for this period: GBPUSD, EURUSD')
    i18nInstance.global.locale.value = 'ru'
    try {
      await v.c.startReconstruction(false)
      expect(v.c.error.value).toBe('Нет данных кэша Dukascopy за этот период: GBPUSD, EURUSD')
    } finally {
      i18nInstance.global.locale.value = 'en'
    }
  })

  it('reconstructs from ticks with feed symbols, and from M1 files built over one range per feed', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    const trades = tradesOf(3)
    const v = setup(trades)
    await v.c.startReconstruction(false)
    expect(core.names()).toEqual(['reconstructTicks'])
    const [deposit, dir, ins] = core.argsOf('reconstructTicks')[0] as [number, string, { symbol: string }[]]
    expect([deposit, dir, ins.map((i) => i.symbol)]).toEqual([1000, '/cache', ['EURUSD', 'GBPUSD', 'EURUSD']])
    expect(v.c.path.value).toEqual({ source: 'duka', kind: 'ticks', map: {} })
    v.c.choices.dukaKind.value = 'm1'
    await v.c.startReconstruction(true)
    expect(core.argsOf('prepareM1Cache')[0]).toEqual([
      '/cache',
      [
        ['EURUSD', T0 - 2 * DAY, T0 + 2 * DAY + 3_600_000 + DAY],
        ['GBPUSD', T0 + DAY - 2 * DAY, T0 + DAY + 3_600_000 + DAY],
      ],
    ])
    // The M1 reconstruction is told the cache, whose day files say which days the feed answered.
    expect(core.argsOf('reconstructEquity')[0][2]).toEqual({ destDir: '/cache' })
  })

  it.each([
    ['the defaults', null, null, { gmtOffset: 2, dst: 'us' }],
    ['GMT-5 on the EU rule', '-5', 'eu', { gmtOffset: -5, dst: 'eu' }],
    ['GMT+14 without daylight saving', '14', 'off', { gmtOffset: 14, dst: 'off' }],
  ])('tells both cache paths the server clock of %s, and the terminal path none', async (_, gmt, dst, clock) => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    if (gmt !== null) localStorage.setItem('lrv.duka.gmt', gmt)
    if (dst !== null) localStorage.setItem('lrv.duka.dst', dst)
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(core.argsOf('reconstructTicks')[0][3]).toEqual({ members: undefined, clock })
    v.c.choices.dukaKind.value = 'm1'
    await v.c.startReconstruction(true)
    expect(core.argsOf('reconstructEquity')[0][3]).toEqual({ members: undefined, clock })
    v.c.choices.source.value = 'mt5'
    await v.c.startReconstruction(false)
    expect(core.argsOf('reconstructEquity')[1].slice(2)).toEqual([{ terminalExe: null }, { members: undefined }])
  })

  it('numbers the members of a portfolio\'s trades by backtest, so that each keeps its own estimate', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    // Two backtests saved under one name, the first in two items.
    const trades = tradesOf(4).map((t, i) => ({ ...t, member: 'Trend', reportId: [7, 3, 7, 7][i] }))
    const v = setup(trades)
    await v.c.startReconstruction(false)
    expect((core.argsOf('reconstructTicks')[0][3] as { members: number[] }).members).toEqual([0, 1, 0, 0])
  })

  it('marks a reconstruction from ticks as such for the dashboard and its stored copy', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    const v = setup(tradesOf(3))
    await v.c.startReconstruction(false)
    expect(v.recon).toEqual([{ dd: 2, pct: 0.2, quality: 99, kind: 'ticks' }])
    expect(v.full).toEqual([{ ...result(2), kind: 'ticks' }])
  })

  it('builds M1 files from the cache first for the kind M1, and shows a failing command unchanged', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    localStorage.setItem('lrv.recon.dukaKind', 'm1')
    core.h.reconstructEquity = () => Promise.reject('no bars for EURUSD')
    const v = setup(tradesOf(2))
    await v.c.startReconstruction(false)
    expect(core.names()).toEqual(['prepareM1Cache', 'reconstructEquity'])
    expect(v.c.error.value).toBe('no bars for EURUSD')
  })
})

describe('races between runs', () => {
  it('drops the automatic answer once a user run has started', async () => {
    const auto = held<EquityResult>()
    const user = held<EquityResult>()
    const answers = [auto, user]
    core.h.reconstructEquity = () => answers.shift()!.promise
    const v = setup(tradesOf(2))
    v.c.start()
    await settle()
    const run = v.c.startReconstruction(false)
    await settle()
    user.resolve(result(5))
    await run
    auto.resolve(result(4))
    await settle()
    expect(v.c.reconstruction.value).toEqual(result(5))
    expect(v.full).toEqual([result(5)])
    expect(v.recon).toEqual([{ dd: 5, pct: 0.5, quality: 99 }])
  })

  it('does not store a result whose trades changed during the run, and recomputes for the new ones', async () => {
    const first = held<EquityResult>()
    core.h.reconstructEquity = () => first.promise
    const v = setup(tradesOf(4))
    const run = v.c.startReconstruction(false)
    await settle()
    const filtered = tradesOf(2)
    v.basis.value = basisOf(filtered)
    await settle()
    expect(core.argsOf('reconstructEquity')).toHaveLength(1)
    core.h.reconstructEquity = async () => result(9)
    first.resolve(result(8))
    await run
    await settle()
    expect(v.recon.map((s) => s?.dd)).toEqual([8, 9])
    expect(v.full).toEqual([result(9)])
    expect((core.argsOf('reconstructEquity')[1][1] as unknown[]).length).toBe(2)
    expect(v.c.reconstruction.value).toEqual(result(9))
  })

  it('drops a recompute answer once the direction has been switched again', async () => {
    const v = setup(tradesOf(3))
    v.c.start()
    await settle()
    const long = held<EquityResult>()
    const short = held<EquityResult>()
    const answers = [long, short]
    core.h.reconstructEquity = () => answers.shift()!.promise
    v.basis.value = basisOf(v.basis.value.trades, 'long')
    await settle()
    v.basis.value = basisOf(v.basis.value.trades, 'short')
    await settle()
    expect(core.argsOf('reconstructEquity').map((a) => (a[1] as unknown[]).length)).toEqual([3, 2, 1])
    short.resolve(result(6))
    await settle()
    long.resolve(result(5))
    await settle()
    expect(v.c.reconstruction.value).toEqual(result(6))
    expect(v.recon.map((s) => s?.dd)).toEqual([1, 6])
    expect(v.full).toEqual([result(1)])
  })

  it('drops a recompute answer when the direction goes back to the one shown', async () => {
    const v = setup(tradesOf(3))
    v.c.start()
    await settle()
    const long = held<EquityResult>()
    core.h.reconstructEquity = () => long.promise
    v.basis.value = basisOf(v.basis.value.trades, 'long')
    await settle()
    v.basis.value = basisOf(v.basis.value.trades, 'both')
    await settle()
    long.resolve(result(5))
    await settle()
    expect(core.argsOf('reconstructEquity')).toHaveLength(2)
    expect(v.c.reconstruction.value).toEqual(result(1))
    expect(v.recon.map((s) => s?.dd)).toEqual([1])
  })

  it('shows a long recompute and its summary but hands no whole result on', async () => {
    const v = setup(tradesOf(3))
    v.c.start()
    await settle()
    core.h.reconstructEquity = async () => result(3)
    v.basis.value = basisOf(v.basis.value.trades, 'long')
    await settle()
    expect(v.c.reconstruction.value).toEqual(result(3))
    expect(v.recon.map((s) => s?.dd)).toEqual([1, 3])
    expect(v.full).toEqual([result(1)])
  })

  it('removes the reconstruction silently when a recompute fails', async () => {
    const v = setup(tradesOf(3))
    v.c.start()
    await settle()
    core.h.reconstructEquity = () => Promise.reject('no bars for GBPUSD')
    v.basis.value = basisOf(v.basis.value.trades, 'short')
    await settle()
    expect([v.c.reconstruction.value, v.c.error.value]).toEqual([null, ''])
  })

  it('recomputes a feed-cache reconstruction through the same source, kind and mapping', async () => {
    localStorage.setItem('lrv.recon.source', 'duka')
    localStorage.setItem('lrv.duka.dir', '/cache')
    const v = setup(tradesOf(3))
    v.c.choices.feedSymbolMap.value = { 'EURUSD.pro': 'EURUSD', GBPUSD: 'GBPUSD' }
    await v.c.startReconstruction(false)
    localStorage.setItem('lrv.recon.source', 'mt5')
    v.c.choices.feedSymbolMap.value = {}
    v.basis.value = basisOf(v.basis.value.trades, 'long')
    await settle()
    expect(core.names()).toEqual(['reconstructTicks', 'reconstructTicks'])
    expect(v.c.path.value).toEqual({ source: 'duka', kind: 'ticks', map: { 'EURUSD.pro': 'EURUSD', GBPUSD: 'GBPUSD' } })
  })

  it('refuses a start while busy or without trades', async () => {
    const answer = held<EquityResult>()
    core.h.reconstructEquity = () => answer.promise
    const v = setup(tradesOf(2))
    void v.c.startReconstruction(false)
    await settle()
    await v.c.startReconstruction(true)
    expect(core.argsOf('checkM1Cache')).toHaveLength(1)
    const empty = setup([])
    await empty.c.startReconstruction(false)
    empty.c.start()
    expect(core.argsOf('checkM1Cache')).toHaveLength(1)
  })
})

describe('the quote-source dialog', () => {
  it('guesses feeds from the cache, loads terminals, accounts and broker symbols, and maps unknown symbols to themselves', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    localStorage.setItem('lrv.account', '1|Old')
    core.h.scannedFeeds = async () => ['eurusd', 'XAUUSD']
    core.h.readSymbolsExport = async () => ({ server: 'Demo', login: '2', symbols: [{ name: 'GBPUSD.x', path: 'Forex\\GBPUSD.x', watch: true }], mtime_ms: 1 })
    const v = setup(tradesOf(2))
    await v.c.choices.openSourceDialog()
    const ch = v.c.choices
    expect(ch.dialogOpen.value).toBe(true)
    expect(ch.feedSymbolMap.value).toEqual({ 'EURUSD.pro': 'eurusd', GBPUSD: 'GBPUSD' })
    expect(ch.terminal.value?.data_dir).toBe('/data/T1')
    expect(ch.account.value).toEqual({ login: '1', server: 'Old', last_seen_ms: 1 })
    expect(ch.brokerSymbols.value).toEqual([{ name: 'GBPUSD.x', path: 'Forex\\GBPUSD.x' }])
    // The list read is the chosen terminal's own.
    expect(core.argsOf('readSymbolsExport')).toEqual([['/i/terminal64.exe']])
    expect(ch.brokerSymbolMap.value).toEqual({ 'EURUSD.pro': 'EURUSD.pro', GBPUSD: 'GBPUSD' })
    ch.chooseAccountId('')
    expect(ch.account.value).toBeNull()
  })

  it('leaves the lists as they were when loading fails', async () => {
    core.h.discoverMt5 = () => Promise.reject('scan failed')
    const v = setup(tradesOf(2))
    await v.c.choices.openSourceDialog()
    expect(v.c.choices.terminals.value).toEqual([])
  })
})
