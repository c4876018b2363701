import { beforeEach, describe, expect, it, vi } from 'vitest'
import {
  catalogInstruments,
  checkM1Cache,
  feedSymbolName,
  groupLabel,
  instrumentsByGroup,
  mt5SymbolName,
  normalizeBrokerSymbol,
} from '../../src/instruments/instrumentCatalog'

const host = vi.hoisted(() => ({
  calls: [] as Array<{ name: string; args: Record<string, unknown> }>,
  covered: (_symbol: string) => true as boolean | Promise<boolean>,
}))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string, args: Record<string, unknown>) => {
    host.calls.push({ name, args })
    return host.covered((args.symbols as string[])[0])
  }),
}))

function byDuka(duka: string) {
  const found = catalogInstruments.find((i) => i.duka === duka)
  if (!found) throw new Error(`no ${duka}`)
  return found
}

describe('catalog', () => {
  it('holds 105 instruments with the point given by their digits, names stored without dots and slashes', () => {
    expect(catalogInstruments).toHaveLength(105)
    for (const i of catalogInstruments) {
      expect(i.point).toBe(10 ** i.digits)
      const dotted = /[./]/.test(i.duka)
      expect(i.feed !== undefined).toBe(dotted)
      expect(i.mt5 !== undefined).toBe(dotted)
      if (i.feed) expect(i.feed).toBe(i.duka.replace(/[./]/g, ''))
    }
    expect(new Set(catalogInstruments.map(feedSymbolName)).size).toBe(105)
  })

  // Feed integers of real feed files beside the prices they stand for: the catalog's point of each
  // instrument must turn the one into the other.
  it.each([
    ['EURUSD', 108_123, 1.08123],
    ['USDJPY', 150_123, 150.123],
    ['USDCZK', 227_345, 22.7345],
    ['XAUUSD', 2_034_125, 2034.125],
    ['XPT.CMD/USD', 931_250, 931.25],
    ['BRENT.CMD/USD', 82_123, 82.123],
    ['USA500.IDX/USD', 5_012_125, 5012.125],
    ['COPPER.CMD/USD', 38_123, 3.8123],
    ['SUGAR.CMD/USD', 21_125, 21.125],
    ['BTCUSD', 249_215, 24_921.5],
    ['ETHUSD', 16_842, 1684.2],
    ['FB.US/USD', 486_125, 486.125],
  ])('%s: the feed integer %d is the price %d', (duka, integer, price) => {
    expect(integer / byDuka(duka).point).toBeCloseTo(price, 9)
  })

  it('asks the feed by its own names and keeps the display and MetaTrader names', () => {
    for (const [duka, feed, mt5, name] of [
      ['XPT.CMD/USD', 'XPTCMDUSD', 'XPTUSD', 'Platinum / US Dollar'],
      ['XPD.CMD/USD', 'XPDCMDUSD', 'XPDUSD', 'Palladium / US Dollar'],
      ['FB.US/USD', 'FBUSUSD', 'META', 'Meta Platforms Inc.'],
    ]) {
      const i = byDuka(duka)
      expect([feedSymbolName(i), mt5SymbolName(i), i.name]).toEqual([feed, mt5, name])
      expect(normalizeBrokerSymbol(mt5)).toBe(feed)
    }
    expect(catalogInstruments.map((i) => i.duka)).not.toContain('XPTUSD')
    expect(catalogInstruments.map((i) => i.duka)).not.toContain('META.US/USD')
  })

  it('lists nine groups, major first and US stocks last, without bonds', () => {
    const groups = instrumentsByGroup()
    expect(groups.map((g) => g.group)).toEqual([
      'major',
      'minor',
      'exotic',
      'metals',
      'energies',
      'indices',
      'commodities',
      'crypto',
      'stocks_us',
    ])
    expect(groups.map((g) => g.items.length)).toEqual([7, 21, 15, 5, 4, 13, 5, 5, 30])
    expect(groups[0].items[0].duka).toBe('EURUSD')
    expect(groups[8].items.at(-1)?.duka).toBe('CRM.US/USD')
  })

  it.each([
    ['EURUSD', 'EURUSD', 'EURUSD'],
    ['USA30.IDX/USD', 'USA30IDXUSD', 'DJ30'],
    ['GAS.CMD/USD', 'GASCMDUSD', 'NATGAS'],
  ])('names %s for the cache %s and for MetaTrader %s', (duka, feed, mt5) => {
    expect(feedSymbolName(byDuka(duka))).toBe(feed)
    expect(mt5SymbolName(byDuka(duka))).toBe(mt5)
  })

  it('labels groups in Russian only for Russian', () => {
    expect(groupLabel('metals', 'ru')).toBe('Металлы')
    expect(groupLabel('metals', 'uk')).toBe('Metals')
    expect(groupLabel('stocks_us', 'en')).toBe('US Stocks')
  })
})

describe('normalizeBrokerSymbol', () => {
  it.each([
    ['  EURUSD.pro ', 'EURUSD'],
    ['EURUSDm', 'EURUSD'],
    ['GBPUSD_i', 'GBPUSD'],
    ['XAUUSD.lrv', 'XAUUSD'],
    ['WTI', 'LIGHTCMDUSD'],
    ['WTI.lrv', 'LIGHTCMDUSD'],
    ['JPM', 'JPMUSUSD'],
    ['XOM', 'XOMUSUSD'],
    ['BAC', 'BACUSUSD'],
    ['CRM', 'CRMUSUSD'],
    ['DAX40', 'DEUIDXEUR'],
    ['sp500', 'USA500IDXUSD'],
    ['BRENTCMDUSD', 'BRENTCMDUSD'],
    ['EURUSD.m.pro', 'EURUSD'],
    ['EURUSD.ecn.m.pro', 'EURUSD.ECN'],
    ['eurusd-raw', 'EURUSD'],
    ['Foo.r', 'FOO'],
    ['ABCD_x', 'ABCD_X'],
    ['', ''],
    ['   ', ''],
    ['.m', '.M'],
  ])('%j gives %j', (symbol, expected) => {
    expect(normalizeBrokerSymbol(symbol)).toBe(expected)
  })
})

describe('checkM1Cache', () => {
  beforeEach(() => {
    host.calls = []
    host.covered = () => true
  })

  const trade = (symbol: string, openTimeMs: number, closeTimeMs: number) => ({ symbol, openTimeMs, closeTimeMs })

  it('answers ok without a call for no trades', async () => {
    expect(await checkM1Cache([], null)).toEqual({ ok: true, missing: [] })
    expect(host.calls).toEqual([])
  })

  it('asks once per symbol, from two days before the first open to a day after the last close', async () => {
    await checkM1Cache([trade('EURUSD', 500_000_000, 600_000_000), trade('EURUSD', 300_000_000, 900_000_000)], '/i/terminal64.exe')
    expect(host.calls).toEqual([
      {
        name: 'm1_cache_find',
        args: { symbols: ['EURUSD'], fromMs: 127_200_000, toMs: 986_400_000, terminalExe: '/i/terminal64.exe', crypto: false },
      },
    ])
  })

  it("tells the week of each symbol the catalog knows, under the broker's name too, and nothing of another", async () => {
    await checkM1Cache([trade('EURUSD.m', 1, 2), trade('BTCUSD', 1, 2), trade('AAPL', 1, 2), trade('QQQ9Z', 1, 2)], null)
    const weeks = host.calls.map(({ args }) => ({ symbol: (args.symbols as string[])[0], crypto: args.crypto, stock: args.stock }))
    expect(weeks).toEqual([
      { symbol: 'EURUSD.m', crypto: false, stock: undefined },
      { symbol: 'BTCUSD', crypto: true, stock: undefined },
      { symbol: 'AAPL', crypto: false, stock: true },
      { symbol: 'QQQ9Z', crypto: undefined, stock: undefined },
    ])
    expect(host.calls.map(({ args }) => 'crypto' in args || 'stock' in args)).toEqual([true, true, true, false])
  })

  it('lists the symbols without history in order of first occurrence, one call at a time', async () => {
    let inFlight = 0
    let most = 0
    host.covered = async (symbol) => {
      inFlight += 1
      most = Math.max(most, inFlight)
      await new Promise((r) => setTimeout(r, 1))
      inFlight -= 1
      return symbol === 'EURUSD'
    }
    const answer = await checkM1Cache([trade('EURUSD', 1, 2), trade('XAUUSD.r', 3, 4), trade('GBPUSD', 5, 6)], null)
    expect(answer).toEqual({ ok: false, missing: ['XAUUSD.r', 'GBPUSD'] })
    expect(host.calls.map((c) => (c.args.symbols as string[])[0])).toEqual(['EURUSD', 'XAUUSD.r', 'GBPUSD'])
    expect(most).toBe(1)
  })

  it('fails with the error of a failing call', async () => {
    host.covered = () => Promise.reject('common folder not found')
    await expect(checkM1Cache([trade('EURUSD', 1, 2)], null)).rejects.toBe('common folder not found')
  })
})
