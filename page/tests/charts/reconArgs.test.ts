import { describe, expect, it } from 'vitest'
import {
  accountItems,
  brokerSymbolItems,
  chartTradeIns,
  chooseAccount,
  chooseTerminal,
  everyDayFeeds,
  exportSymbols,
  exportWindow,
  feedChoices,
  feedSymbolOf,
  firstChoice,
  guessedFeedMap,
  installedTerminals,
  reconRanges,
  terminalLabel,
  type TradeIn,
} from '../../src/charts/reconArgs'
import { normalizeBrokerSymbol } from '../../src/instruments/instrumentCatalog'
import type { TerminalInstance } from '../../src/terminal/terminalDiscovery'
import { DAY, trade, utc } from '../fixtures/tradeFactory'

const trades = [
  trade({ ticket: 1, symbol: 'EURUSD.pro', type: 'buy', openTimeMs: utc('2024-01-10'), closeTimeMs: utc('2024-01-11'), volume: 0.1, profit: 5 }),
  trade({ ticket: 2, symbol: 'XAUUSD', type: 'sell', openTimeMs: utc('2024-01-05'), closeTimeMs: utc('2024-01-06'), volume: 0.2, profit: -3 }),
  trade({ ticket: 3, symbol: 'EURUSDm', type: 'buy', openTimeMs: utc('2024-01-02'), closeTimeMs: utc('2024-01-20'), volume: 0.3, profit: 7 }),
]

function terminal(fields: Partial<TerminalInstance>): TerminalInstance {
  return { platform: 'mt5', data_dir: '/t/A', install_dir: '/i', terminal_exe: '/i/terminal64.exe', broker_hint: null, installed: true, has_tester: true, ...fields }
}

describe('chartTradeIns', () => {
  it('sends each trade with its direction, mapped symbol and normalised volume and P/L where there are some', () => {
    const maps = { plMap: new Map([[1, 2.5]]), volMap: new Map([[1, 0.05]]) }
    const ins = chartTradeIns(trades.slice(0, 2), maps, (s) => `${s}!`)
    expect(ins).toEqual([
      { ticket: 1, symbol: 'EURUSD.pro!', dir: 1, volume: 0.05, open_ms: utc('2024-01-10'), open_price: 1, close_ms: utc('2024-01-11'), close_price: 1, pl: 2.5 },
      { ticket: 2, symbol: 'XAUUSD!', dir: -1, volume: 0.2, open_ms: utc('2024-01-05'), open_price: 1, close_ms: utc('2024-01-06'), close_price: 1, pl: -3 },
    ])
  })
})

describe('reconRanges', () => {
  it('gives one range per feed symbol, also for two trade symbols of one feed, from 2 days before to a day after', () => {
    expect(reconRanges(trades, normalizeBrokerSymbol)).toEqual([
      ['EURUSD', utc('2024-01-02') - 2 * DAY, utc('2024-01-20') + DAY],
      ['XAUUSD', utc('2024-01-05') - 2 * DAY, utc('2024-01-06') + DAY],
    ])
  })
})

describe('the export', () => {
  it('asks for every distinct symbol through the broker map, over all trades with the same margins in seconds', () => {
    expect(exportSymbols(trades, { 'EURUSD.pro': 'EURUSD' })).toEqual(['EURUSD', 'XAUUSD', 'EURUSDm'])
    expect(exportWindow(trades)).toEqual({ fromUnix: (utc('2024-01-02') - 2 * DAY) / 1000, toUnix: (utc('2024-01-20') + DAY) / 1000 })
  })

  it('keeps only installed MetaTrader 5 terminals with a program', () => {
    const list = [
      terminal({ data_dir: '/a' }),
      terminal({ data_dir: '/b', platform: 'mt4' }),
      terminal({ data_dir: '/c', installed: false }),
      terminal({ data_dir: '/d', terminal_exe: null }),
      terminal({ data_dir: '/e', terminal_exe: '' }),
    ]
    expect(installedTerminals(list).map((t) => t.data_dir)).toEqual(['/a'])
  })

  it('picks the stored terminal, else the first', () => {
    const list = [terminal({ data_dir: '/a' }), terminal({ data_dir: '/b' })]
    expect(chooseTerminal(list, firstChoice('', '/b'))).toBe(1)
    expect(chooseTerminal(list, firstChoice('/a', '/b'))).toBe(0)
    expect(chooseTerminal(list, firstChoice(null, ''))).toBe(0)
    expect(chooseTerminal([], '/a')).toBe(-1)
  })

  it('picks the stored account, else the most recent, else the current one', () => {
    const accounts = [
      { login: '2', server: 'S', last_seen_ms: 9 },
      { login: '1', server: 'S', last_seen_ms: 5 },
    ]
    expect(chooseAccount(accounts, '1|S')).toBe(1)
    expect(chooseAccount(accounts, '7|X')).toBe(0)
    expect(chooseAccount([], '1|S')).toBe(-1)
  })

  it.each<[Partial<TerminalInstance>, string]>([
    [{ broker_hint: 'Lorvane Markets' }, 'Lorvane Markets'],
    [{ data_dir: 'C:\\Users\\u\\Terminal\\D0E8209F' }, 'D0E8209F'],
    [{ data_dir: '/home/u/Terminal/ABC/' }, 'ABC'],
    [{ data_dir: '' }, 'MT5'],
  ])('labels %j as %s', (fields, label) => {
    expect(terminalLabel(terminal(fields))).toBe(label)
  })
})

describe('the symbol maps', () => {
  it('proposes the normalised feed, a cached one of other letter case before it, and keeps existing entries', () => {
    const map = guessedFeedMap(['EURUSD.pro', 'xauusd', 'BTCUSD', 'SP500'], { BTCUSD: 'ETHUSD' }, ['EURUSD', 'XauUsd'], normalizeBrokerSymbol)
    expect(map).toEqual({ 'EURUSD.pro': 'EURUSD', xauusd: 'XauUsd', BTCUSD: 'ETHUSD', SP500: 'USA500IDXUSD' })
  })

  it('takes the feed of a symbol from the map, else its normalised name', () => {
    const feedOf = feedSymbolOf({ 'EURUSD.pro': 'EURGBP' })
    expect(['EURUSD.pro', 'EURUSDm', 'SP500'].map(feedOf)).toEqual(['EURGBP', 'EURUSD', 'USA500IDXUSD'])
  })

  it('offers the current feed first, then the cached ones, once each', () => {
    expect(feedChoices('EURUSD', ['GBPUSD', 'EURUSD'])).toEqual(['EURUSD', 'GBPUSD'])
  })

  it.each<[string, string, string[]]>([
    ['EURUSD', 'Forex\\Majors\\EURUSD', ['Forex', 'Majors', 'EURUSD']],
    ['EURUSD', 'Forex\\Majors', ['Forex', 'Majors', 'EURUSD']],
    ['EURUSD', '\\Forex\\\\', ['Forex', 'EURUSD']],
    ['EURUSD', '', ['EURUSD']],
  ])('puts %s with path %j under %j', (name, path, parts) => {
    expect(brokerSymbolItems([{ name, path }])).toEqual([{ id: name, label: name, parts }])
  })

  it('files accounts under their server', () => {
    expect(accountItems([{ login: '42', server: 'Demo', last_seen_ms: 0 }])).toEqual([{ id: '42|Demo', label: '42', parts: ['Demo', '42'] }])
  })
})

describe('everyDayFeeds', () => {
  const ins = (...symbols: string[]) => symbols.map((symbol) => ({ symbol }) as TradeIn)

  it.each<[string, string[], string[]]>([
    ['no crypto', ['EURUSD', 'USA500IDXUSD', 'AAPLUSUSD'], []],
    ['the crypto feeds once each, in catalog order', ['ETHUSD', 'EURUSD', 'BTCUSD', 'ETHUSD'], ['BTCUSD', 'ETHUSD']],
    ['a broker name is not a feed name', ['BTCUSD.m'], []],
  ])('%s', (_, symbols, expected) => {
    expect(everyDayFeeds(ins(...symbols))).toEqual(expected)
  })
})
