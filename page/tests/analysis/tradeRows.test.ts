import { describe, expect, it } from 'vitest'
import { dashboardFigures } from '../../src/dashboard/reportView'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import {
  decimalPlaces,
  pageCount,
  pageRows,
  pipSizes,
  sortTradesBy,
  tradePl,
  tradeRows,
  type TradeRow,
} from '../../src/analysis/tradeRows'
import { trade, utc } from '../fixtures/tradeFactory'

const DAY = 86400000
const t0 = utc('2024-03-04 09:00')

// Closed in this order: a buy of 1 lot, a sell of 2 lots, a yen buy of half a lot.
const trades = [
  trade({ ticket: 1, symbol: 'EURUSD', type: 'buy', volume: 1, openPrice: 1.10001, closePrice: 1.10501, openTimeMs: t0, closeTimeMs: t0 + DAY, profit: 500 }),
  trade({ ticket: 2, symbol: 'EURUSD', type: 'sell', volume: 2, openPrice: 1.20001, closePrice: 1.20101, openTimeMs: t0 + DAY, closeTimeMs: t0 + 2 * DAY, profit: -200 }),
  trade({ ticket: 3, symbol: 'USDJPY', type: 'buy', volume: 0.5, openPrice: 150.123, closePrice: 150.373, openTimeMs: t0 + 2 * DAY, closeTimeMs: t0 + 3 * DAY, profit: 100 }),
]
const report = { deposit: 10000 }

type Shown = Pick<TradeRow, 'ticket' | 'volume' | 'pl' | 'balance' | 'plPct' | 'pips'>

function shown(settings: Partial<ReturnType<typeof defaultAnalysisSettings>>): Shown[] {
  const all = { ...defaultAnalysisSettings(), ...settings }
  const f = dashboardFigures(trades, all, report)
  const deposit = all.customBalance ?? report.deposit
  return tradeRows(f.filtered, f.plMap, deposit, 'both', f.stats.normVolMap).map((r) => ({
    ticket: r.ticket,
    volume: r.volume,
    pl: r.pl,
    balance: r.balance,
    plPct: r.plPct,
    pips: r.pips,
  }))
}

describe('trade rows from the dashboard settings', () => {
  it.each<[string, Partial<ReturnType<typeof defaultAnalysisSettings>>, Shown[]]>([
    ['no rescaling: own lots and profits', {}, [
      { ticket: 1, volume: 1, pl: 500, balance: 10500, plPct: 5, pips: 50 },
      { ticket: 2, volume: 2, pl: -200, balance: 10300, plPct: -1.9, pips: -10 },
      { ticket: 3, volume: 0.5, pl: 100, balance: 10400, plPct: 0.97, pips: 25 },
    ]],
    ['lot normalisation against the raw balance', { lotNormalize: true }, [
      { ticket: 1, volume: 1, pl: 500, balance: 10500, plPct: 5, pips: 50 },
      { ticket: 2, volume: 1.9, pl: -190, balance: 10310, plPct: -1.81, pips: -10 },
      { ticket: 3, volume: 0.49, pl: 98, balance: 10408, plPct: 0.95, pips: 25 },
    ]],
    ['lot normalisation to a custom balance', { lotNormalize: true, customBalance: 5000 }, [
      { ticket: 1, volume: 0.5, pl: 250, balance: 5250, plPct: 5, pips: 50 },
      { ticket: 2, volume: 0.95, pl: -95, balance: 5155, plPct: -1.81, pips: -10 },
      { ticket: 3, volume: 0.24, pl: 48, balance: 5203, plPct: 0.93, pips: 25 },
    ]],
    ['a fixed lot', { defaultLot: 0.1 }, [
      { ticket: 1, volume: 0.1, pl: 50, balance: 10050, plPct: 0.5, pips: 50 },
      { ticket: 2, volume: 0.1, pl: -10, balance: 10040, plPct: -0.1, pips: -10 },
      { ticket: 3, volume: 0.1, pl: 20, balance: 10060, plPct: 0.2, pips: 25 },
    ]],
  ])('%s', (_, settings, rows) => {
    expect(shown(settings)).toEqual(rows)
  })

  it('fills plMap only while a rescaling is set, and every view reads a trade through it', () => {
    const plain = dashboardFigures(trades, defaultAnalysisSettings(), report)
    expect(plain.plMap.size).toBe(0)
    expect(tradePl(trades[1], plain.plMap)).toBe(-200)
    const fixed = dashboardFigures(trades, { ...defaultAnalysisSettings(), defaultLot: 0.1 }, report)
    expect([...fixed.plMap.keys()]).toEqual([1, 2, 3])
    expect(tradePl(trades[1], fixed.plMap)).toBeCloseTo(-10, 10)
    expect(tradePl({ ticket: 9, profit: 0 }, new Map([[9, 0]]))).toBe(0)
  })
})

describe('pips', () => {
  it.each([
    [1.08543, 5],
    [1.1, 1],
    [150, 0],
    [1.2e-7, 8],
    [1.5e-10, 11],
    [NaN, 0],
  ])('%j has %j decimals', (price, d) => {
    expect(decimalPlaces(price)).toBe(d)
  })

  it('takes the pip size of a symbol from the most decimals any of its prices shows', () => {
    const sizes = pipSizes([
      trade({ symbol: 'EURUSD', openPrice: 1.1, closePrice: 1.08543 }),
      trade({ symbol: 'XAUUSD', openPrice: 2300.5, closePrice: 2301.25 }),
      trade({ symbol: 'US30', openPrice: 39000, closePrice: 39001 }),
      trade({ symbol: 'TINY', openPrice: 1.2e-7, closePrice: 1.3e-7 }),
    ])
    expect(Object.fromEntries(sizes)).toEqual({ EURUSD: 0.0001, XAUUSD: 0.1, US30: 1, TINY: 1e-7 })
  })

  it('counts a move in the trade favour, a 4-decimal symbol in tenths of a pip less', () => {
    const move = (type: string, prices: number[]) =>
      tradeRows(
        prices.map((p, i) => trade({ ticket: i + 1, type, openPrice: 1.1, closePrice: p, profit: -1 })),
        new Map(),
        100,
        'both',
      ).map((r) => r.pips)
    expect(move('buy', [1.1025, 1.08543])).toEqual([25, -145.7])
    expect(move('sell', [1.1025, 1.08543])).toEqual([-25, 145.7])
    expect(move('buy', [1.1025, 1.1001])).toEqual([2.5, 0.1])
  })

  it('finds the pip size of a tiny price written with an exponent', () => {
    const [row] = tradeRows([trade({ symbol: 'SHIB', openPrice: 1.2e-7, closePrice: 1.5e-7, profit: 3 })], new Map(), 100, 'both')
    expect(row.pips).toBe(0.3)
  })
})

describe('rows, sorting and pages', () => {
  const many = Array.from({ length: 7 }, (_, i) =>
    trade({
      ticket: 10 + i,
      type: i % 2 ? 'sell' : 'buy',
      openTimeMs: t0 + i * DAY,
      // closed in reverse ticket order for the last two
      closeTimeMs: i >= 5 ? t0 + (12 - i) * DAY : t0 + (i + 1) * DAY,
      profit: i - 3,
      commentOpen: i === 2 ? 'grid' : null,
    }),
  )

  it('numbers rows in close order, ties by ticket, and keeps a running balance', () => {
    const tied = [trade({ ticket: 5, closeTimeMs: 9, profit: 1 }), trade({ ticket: 4, closeTimeMs: 9, profit: 2 })]
    expect(tradeRows(tied, new Map(), 10, 'both').map((r) => [r.idx, r.ticket, r.balance])).toEqual([
      [1, 4, 12],
      [2, 5, 13],
    ])
    const rows = tradeRows(many, new Map(), 0, 'both')
    expect(rows.map((r) => r.ticket)).toEqual([10, 11, 12, 13, 14, 16, 15])
    expect(rows.map((r) => r.comment)).toEqual(['', '', 'grid', '', '', '', ''])
  })

  it('gives 0 % while the balance before a trade is 0 or below', () => {
    const rows = tradeRows(many, new Map(), 0, 'both')
    expect(rows.map((r) => r.balance)).toEqual([-3, -5, -6, -6, -5, -2, 0])
    expect(rows.every((r) => r.plPct === 0)).toBe(true)
  })

  it('covers only the chosen direction with its numbers and balance', () => {
    const longs = tradeRows(many, new Map(), 100, 'long')
    expect(longs.map((r) => [r.idx, r.ticket, r.balance])).toEqual([
      [1, 10, 97],
      [2, 12, 96],
      [3, 14, 97],
      [4, 16, 100],
    ])
    expect(tradeRows(many, new Map(), 100, 'short').map((r) => r.ticket)).toEqual([11, 13, 15])
  })

  it('sorts by type with sells last, reversed sells first, equal values in idx order', () => {
    const rows = tradeRows(many, new Map(), 100, 'both')
    expect(sortTradesBy(rows, 'type', 1).map((r) => r.ticket)).toEqual([10, 12, 14, 16, 11, 13, 15])
    expect(sortTradesBy(rows, 'type', -1).map((r) => r.ticket)).toEqual([11, 13, 15, 10, 12, 14, 16])
    expect(sortTradesBy(rows, 'pl', -1).map((r) => r.pl)).toEqual([3, 2, 1, 0, -1, -2, -3])
  })

  it.each([
    [0, 100, 1],
    [100, 100, 1],
    [101, 100, 2],
    [251, 50, 6],
    [1000, 0, 1],
  ])('%j rows at a page size of %j make %j pages', (rows, size, pages) => {
    expect(pageCount(rows, size)).toBe(pages)
  })

  it('shows the page slice, every row for all, and nothing beyond the last page', () => {
    const list = Array.from({ length: 7 }, (_, i) => i)
    expect(pageRows(list, 3, 2)).toEqual([6])
    expect(pageRows(list, 0, 5)).toEqual(list)
    expect(pageRows(list, 3, 4)).toEqual([])
  })
})
