// Every figure column of the trades table is as wide as its widest text, whichever row holds it,
// and asks for its heading on one line; the comments have no width of their own.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { formatTradeCell, tradeColumns, type TradeColumnKey } from '../../src/analysis/tradeColumns'
import { headedColumnWidth, tradeColumnChars, tradeColumnWidth } from '../../src/analysis/tradeListWidths'
import type { TradeRow } from '../../src/analysis/tradeRows'

const base: TradeRow = {
  idx: 1,
  ticket: 7,
  type: 'buy',
  symbol: 'EURUSD',
  volume: 0.1,
  openTimeMs: Date.UTC(2026, 0, 2, 9, 30),
  openPrice: 1.1,
  closeTimeMs: Date.UTC(2026, 0, 2, 17, 5),
  closePrice: 1.2,
  durationMs: 27_900_000,
  commission: 0,
  swap: 0,
  pl: 10,
  pips: 100,
  plPct: 0.1,
  balance: 10_010,
  comment: 'breakout',
  closeComment: '',
}

const figure = fc.double({ min: -1e7, max: 1e7, noNaN: true })
const row = fc.record({
  idx: fc.integer({ min: 1, max: 200_000 }),
  ticket: fc.integer({ min: 1, max: 1e10 }),
  volume: fc.double({ min: 0.01, max: 500, noNaN: true }),
  openPrice: fc.double({ min: 1e-5, max: 1e5, noNaN: true }),
  closePrice: fc.double({ min: 1e-5, max: 1e5, noNaN: true }),
  durationMs: fc.integer({ min: 0, max: 400 * 86_400_000 }),
  commission: figure,
  swap: figure,
  pl: figure,
  pips: figure,
  plPct: fc.double({ min: -1000, max: 1000, noNaN: true }),
  balance: figure,
  symbol: fc.constantFrom('EURUSD', 'XAUUSD.PRO', 'US30'),
})

describe('the trades table column widths', () => {
  it('fits each column to its widest text over every row', () => {
    const keys = tradeColumns.map((c) => c.key)
    fc.assert(
      fc.property(fc.array(row, { minLength: 1, maxLength: 40 }), (parts) => {
        const rows = parts.map((p) => ({ ...base, ...p }))
        for (const key of keys) {
          const widest = Math.max(...rows.map((r) => formatTradeCell(key, r).length))
          expect(tradeColumnChars(key, rows)).toBe(Math.max(1, widest))
        }
      }),
      { seed: 57, numRuns: 60 },
    )
  })

  it.each<[TradeColumnKey, Partial<TradeRow>[], string | undefined]>([
    // a time is the whole minute
    ['openTime', [{}], 'calc(16ch + 20px)'],
    ['pl', [{ pl: 5 }, { pl: -1900.81 }, { pl: 12 }], 'calc(8ch + 20px)'],
    ['closePrice', [{ closePrice: 1.1 }, { closePrice: 2345.12345 }], 'calc(10ch + 20px)'],
    ['symbol', [{ symbol: 'XAUUSD.PRO' }], 'calc(7.20em + 20px)'],
    ['comment', [{ comment: 'a very long comment' }], undefined],
    ['closeComment', [{}], undefined],
  ])('gives %s the width %s', (key, parts, width) => {
    expect(tradeColumnWidth(key, parts.map((p) => ({ ...base, ...p })))).toBe(width)
  })
})

describe('a column with its heading on one line', () => {
  it.each<[string | undefined, number | undefined, string | undefined]>([
    // the wider of its texts and its heading, with the heading's padding, in whole pixels
    ['calc(10ch + 20px)', 93.2, 'max(calc(10ch + 20px), 106px)'],
    ['calc(16ch + 20px)', 40, 'max(calc(16ch + 20px), 52px)'],
    // a heading not yet measured, or not drawn, leaves the texts' width
    ['calc(8ch + 20px)', undefined, 'calc(8ch + 20px)'],
    ['calc(8ch + 20px)', 0, 'calc(8ch + 20px)'],
    ['calc(8ch + 20px)', Number.NaN, 'calc(8ch + 20px)'],
    // a comment asks for nothing, whatever its heading
    [undefined, 120, undefined],
  ])('from %s and a heading of %s px gives %s', (width, headPx, expected) => {
    expect(headedColumnWidth(width, headPx)).toBe(expected)
  })
})
