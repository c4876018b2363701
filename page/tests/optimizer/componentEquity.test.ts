import { afterEach, describe, expect, it } from 'vitest'
import type { ReconRange, TradeIn } from '../../src/charts/reconArgs'
import type { ServerClock } from '../../src/charts/serverClock'
import {
  feedChoices,
  fetchComponentEquity,
  preparedSymbolMap,
  quoteSourceLabel,
  type ComponentSeries,
  type EquityCommands,
  type QuoteSettings,
} from '../../src/optimizer/componentEquity'
import type { OptimizerComponent } from '../../src/optimizer/optimizerRecords'
import { trade, utc } from '../fixtures/tradeFactory'

const DAY = 86_400_000
const NO_DIR = 'Dukascopy cache folder is not set'

const components: OptimizerComponent[] = [
  {
    key: 'r:1',
    label: 'One',
    deposit: 1000,
    trades: [
      trade({ ticket: 1, symbol: 'EURUSD.pro', type: 'buy', volume: 0.1, openTimeMs: utc('2024-03-04'), openPrice: 1.1, closeTimeMs: utc('2024-03-05'), closePrice: 1.2, profit: 100 }),
      trade({ ticket: 2, symbol: 'XAUUSDm', type: 'sell', volume: 1, openTimeMs: utc('2024-03-06'), closeTimeMs: utc('2024-03-07'), profit: -5 }),
    ],
  },
  {
    key: 'r:2',
    label: 'Two',
    deposit: 1000,
    trades: [trade({ ticket: 3, symbol: 'EURUSD.pro', openTimeMs: utc('2024-03-01'), closeTimeMs: utc('2024-03-10'), profit: 7 })],
  },
]

const answer: ComponentSeries = { t_ms: [1, 2], series: [[0, 5], [0, null]], bars: 2 }

type Call = [string, ...unknown[]]

function fakeCommands(options: { covered?: string[]; cached?: string[]; feeds?: string[] } = {}) {
  const calls: Call[] = []
  const clocks: (ServerClock | undefined)[] = []
  const commands: EquityCommands = {
    checkM1Cache: async (trades) => {
      calls.push(['checkM1Cache', trades.length])
      const missing = [...new Set(trades.map((t) => t.symbol))].filter((s) => !(options.covered ?? []).includes(s))
      return { ok: missing.length === 0, missing }
    },
    reconAvailable: async (destDir: string, ranges: ReconRange[], kind) => {
      calls.push(['reconAvailable', destDir, ranges, kind])
      return ranges.every(([feed]) => options.cached?.includes(feed) ?? true)
    },
    prepareM1Cache: async (destDir: string, ranges: ReconRange[]) => {
      calls.push(['prepareM1Cache', destDir, ranges])
    },
    scannedFeeds: async () => options.feeds ?? [],
    reconstructComponents: async (lists: TradeIn[][], destDir?: string, clock?: ServerClock) => {
      calls.push(['reconstructComponents', lists, destDir])
      clocks.push(clock)
      return answer
    },
    reconstructComponentsTicks: async (destDir: string, lists: TradeIn[][], clock?: ServerClock) => {
      calls.push(['reconstructComponentsTicks', destDir, lists])
      clocks.push(clock)
      return answer
    },
  }
  return { commands, calls, clocks, names: () => calls.map((c) => c[0]) }
}

function settings(fields: Partial<QuoteSettings>): QuoteSettings {
  return { source: 'backtest', dukaDir: '/cache', dukaKind: 'ticks', symbolMap: {}, ...fields }
}

afterEach(() => localStorage.clear())

const eurRange: ReconRange = ['EURUSD', utc('2024-03-01') - 2 * DAY, utc('2024-03-10') + DAY]
const xauRange: ReconRange = ['XAUUSD', utc('2024-03-06') - 2 * DAY, utc('2024-03-07') + DAY]

describe('fetchComponentEquity from the backtests\' M1 history', () => {
  it('a symbol without M1 history is missing and nothing is reconstructed', async () => {
    const fake = fakeCommands({ covered: ['EURUSD.pro'] })
    expect(await fetchComponentEquity(components, settings({}), fake.commands, NO_DIR)).toEqual({ equity: null, available: false, missing: ['XAUUSDm'] })
    expect(fake.names()).toEqual(['checkM1Cache'])
  })

  it('covered history gives the series of every component, trades at weight 1 under their broker symbols', async () => {
    const fake = fakeCommands({ covered: ['EURUSD.pro', 'XAUUSDm'] })
    const outcome = await fetchComponentEquity(components, settings({}), fake.commands, NO_DIR)
    expect(outcome).toEqual({ equity: { t: [1, 2], series: [[0, 5], [0, null]] }, available: true, missing: [] })
    const lists = fake.calls[1][1] as TradeIn[][]
    expect(lists.map((l) => l.map((t) => t.symbol))).toEqual([['EURUSD.pro', 'XAUUSDm'], ['EURUSD.pro']])
    expect(lists[0][0]).toEqual({
      ticket: 1,
      symbol: 'EURUSD.pro',
      dir: 1,
      volume: 0.1,
      open_ms: utc('2024-03-04'),
      open_price: 1.1,
      close_ms: utc('2024-03-05'),
      close_price: 1.2,
      pl: 100,
    })
    expect(lists[0][1].dir).toBe(-1)
  })
})

describe('fetchComponentEquity from the Dukascopy cache', () => {
  it('without a cache folder the missing list is the folder text', async () => {
    const fake = fakeCommands()
    expect(await fetchComponentEquity(components, settings({ source: 'duka', dukaDir: '' }), fake.commands, NO_DIR)).toEqual({
      equity: null,
      available: false,
      missing: [NO_DIR],
    })
    expect(fake.calls).toEqual([])
  })

  it.each<[string, string[], string[]]>([
    ['no symbol', [], ['EURUSD', 'XAUUSD']],
    ['one symbol', ['EURUSD'], ['XAUUSD']],
    ['the other symbol', ['XAUUSD'], ['EURUSD']],
  ])('missing cached history of %s names only the feed symbols without it', async (_, cached, missing) => {
    const fake = fakeCommands({ cached })
    const outcome = await fetchComponentEquity(components, settings({ source: 'duka' }), fake.commands, NO_DIR)
    expect(outcome).toEqual({ equity: null, available: false, missing })
    expect(fake.calls).toEqual([
      ['reconAvailable', '/cache', [eurRange], 'ticks'],
      ['reconAvailable', '/cache', [xauRange], 'ticks'],
    ])
  })

  it('ticks: one range per feed symbol, then the tick reconstruction with the feed symbols', async () => {
    const fake = fakeCommands()
    const outcome = await fetchComponentEquity(components, settings({ source: 'duka' }), fake.commands, NO_DIR)
    expect(outcome.available).toBe(true)
    expect(fake.names()).toEqual(['reconAvailable', 'reconAvailable', 'reconstructComponentsTicks'])
    const lists = fake.calls[2][2] as TradeIn[][]
    expect(lists.map((l) => l.map((t) => t.symbol))).toEqual([['EURUSD', 'XAUUSD'], ['EURUSD']])
  })

  it('M1: the cache is prepared with the same ranges before the M1 reconstruction', async () => {
    const fake = fakeCommands()
    await fetchComponentEquity(components, settings({ source: 'duka', dukaKind: 'm1' }), fake.commands, NO_DIR)
    expect(fake.names()).toEqual(['reconAvailable', 'reconAvailable', 'prepareM1Cache', 'reconstructComponents'])
    expect([...(fake.calls[0][2] as ReconRange[]), ...(fake.calls[1][2] as ReconRange[])]).toEqual(fake.calls[2][2])
    expect(fake.calls[0][3]).toBe('m1')
    // The files built from the cache are read where the cache's preparation put them.
    expect(fake.calls[3][2]).toBe(fake.calls[2][1])
  })

  it('both kinds tell the core the server clock of the settings; the backtests\' own M1 history none', async () => {
    localStorage.setItem('lrv.duka.gmt', '3')
    localStorage.setItem('lrv.duka.dst', 'eu')
    const fake = fakeCommands({ covered: ['EURUSD.pro', 'XAUUSDm', 'EURUSD'] })
    await fetchComponentEquity(components, settings({ source: 'duka' }), fake.commands, NO_DIR)
    await fetchComponentEquity(components, settings({ source: 'duka', dukaKind: 'm1' }), fake.commands, NO_DIR)
    await fetchComponentEquity(components, settings({ source: 'backtest' }), fake.commands, NO_DIR)
    const clock = { gmtOffset: 3, dst: 'eu' }
    expect(fake.clocks).toEqual([clock, clock, undefined])
  })

  it('a mapping chosen in the dialog changes the ranges and the symbols sent', async () => {
    const fake = fakeCommands()
    await fetchComponentEquity(components, settings({ source: 'duka', symbolMap: { XAUUSDm: 'GOLD' } }), fake.commands, NO_DIR)
    expect([fake.calls[0][2], fake.calls[1][2]].map((r) => (r as ReconRange[])[0][0])).toEqual(['EURUSD', 'GOLD'])
    expect((fake.calls[2][2] as TradeIn[][])[0].map((t) => t.symbol)).toEqual(['EURUSD', 'GOLD'])
  })

  it('a failing command fails the request', async () => {
    const fake = fakeCommands()
    fake.commands.reconstructComponentsTicks = async () => {
      throw 'no trades'
    }
    await expect(fetchComponentEquity(components, settings({ source: 'duka' }), fake.commands, NO_DIR)).rejects.toBe('no trades')
  })
})

describe('symbol mapping', () => {
  it('guesses the normalised symbol, a cached feed that differs only in case, and keeps a chosen one', () => {
    expect(preparedSymbolMap(components, {}, ['eurusd', 'XAUUSD'])).toEqual({ 'EURUSD.pro': 'eurusd', XAUUSDm: 'XAUUSD' })
    expect(preparedSymbolMap(components, { XAUUSDm: 'GOLD' }, [])).toEqual({ 'EURUSD.pro': 'EURUSD', XAUUSDm: 'GOLD' })
  })

  it('offers the current feed first, then every cached one', () => {
    expect(feedChoices('EURUSD.pro', {}, ['GBPUSD', 'EURUSD'])).toEqual(['EURUSD', 'GBPUSD'])
    expect(feedChoices('EURUSD.pro', { 'EURUSD.pro': 'EURGBP' }, ['EURUSD'])).toEqual(['EURGBP', 'EURUSD'])
  })

  it.each([
    ['duka', 'ticks', 'Dukascopy · Ticks'],
    ['duka', 'm1', 'Dukascopy · M1'],
    ['backtest', 'ticks', 'From backtest'],
  ] as const)('source %s with %s reads %s', (source, kind, label) => {
    expect(quoteSourceLabel(source, kind, 'Ticks', 'From backtest')).toBe(label)
  })
})
