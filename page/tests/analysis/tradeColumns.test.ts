import { describe, expect, it } from 'vitest'
import {
  defaultTradeColumns,
  formatTradeCell,
  parseColumnChoice,
  shownColumns,
  toggleColumn,
  tradeCellClass,
  tradeColumns,
  type TradeColumnKey,
} from '../../src/analysis/tradeColumns'
import { tradeRows } from '../../src/analysis/tradeRows'
import { trade, utc } from '../fixtures/tradeFactory'

describe('the column choice', () => {
  it.each<[string | null, TradeColumnKey[]]>([
    [null, [...defaultTradeColumns]],
    ['not json', [...defaultTradeColumns]],
    ['{"idx":1}', [...defaultTradeColumns]],
    ['[]', [...defaultTradeColumns]],
    ['"pl"', [...defaultTradeColumns]],
    ['["pl","idx","nope",3]', ['pl', 'idx']],
    ['["nope"]', []],
  ])('reads the stored text %j', (text, keys) => {
    expect(parseColumnChoice(text)).toEqual(keys)
  })

  it('removes a visible column and adds a hidden one in display order', () => {
    expect(toggleColumn(['pl', 'idx'], 'pl')).toEqual(['idx'])
    expect(toggleColumn(['pl', 'idx'], 'symbol')).toEqual(['idx', 'symbol', 'pl'])
    expect(shownColumns(['comment', 'idx']).map((c) => c.key)).toEqual(['idx', 'comment'])
  })

  it('has 18 columns, 11 of them shown by default', () => {
    expect(tradeColumns.map((c) => c.key)).toEqual([
      'idx', 'ticket', 'type', 'symbol', 'volume', 'openTime', 'openPrice', 'closeTime', 'closePrice',
      'duration', 'commission', 'swap', 'pl', 'pips', 'plPct', 'balance', 'comment', 'closeComment',
    ])
    expect(defaultTradeColumns).toHaveLength(11)
    expect(tradeColumns.filter((c) => !c.mono).map((c) => c.key)).toEqual(['type', 'symbol'])
  })
})

describe('cells', () => {
  const [win, loss] = tradeRows(
    [
      trade({
        ticket: 7, type: 'buy', symbol: 'EURUSD', volume: 0.1, openPrice: 1.08543, closePrice: 1.0866,
        openTimeMs: utc('2024-03-05 07:09'), closeTimeMs: utc('2024-03-05 08:10'), commission: -0.7, swap: -0.25,
        profit: 11.7, commentOpen: 'grid', commentClose: 'tp',
      }),
      trade({
        ticket: 8, type: 'sell', symbol: 'SHIB', volume: 0.2, openPrice: 1.2e-7, closePrice: 1.1e-7,
        openTimeMs: utc('2024-03-06 00:00'), closeTimeMs: utc('2024-03-07 01:00'), profit: -5,
      }),
    ],
    new Map(),
    1000,
    'both',
  )

  it('writes each column of a row', () => {
    const texts = (r: typeof win) => Object.fromEntries(tradeColumns.map((c) => [c.key, formatTradeCell(c.key, r)]))
    expect(texts(win)).toEqual({
      idx: '1', ticket: '7', type: 'Long', symbol: 'EURUSD', volume: '0.10', openTime: '2024-03-05 07:09',
      openPrice: '1.08543', closeTime: '2024-03-05 08:10', closePrice: '1.0866', duration: '1h 1m',
      commission: '-0.70', swap: '-0.25', pl: '11.70', pips: '11.7', plPct: '1.17 %', balance: '1011.70',
      comment: 'grid', closeComment: 'tp',
    })
    expect([formatTradeCell('type', loss), formatTradeCell('openPrice', loss), formatTradeCell('duration', loss)]).toEqual([
      'Short',
      '0.00000012',
      '1d 1h',
    ])
  })

  it('colours P/L, pips and per cent by the sign of the P/L', () => {
    const classes = (r: typeof win) => ['idx', 'type', 'openTime', 'pl', 'pips', 'plPct', 'comment', 'volume'].map((k) => tradeCellClass(k as TradeColumnKey, r))
    expect(classes(win)).toEqual(['bold', 'pos', 'muted', 'pos', 'pos', 'pos', 'note', ''])
    // a sell that moved in its favour and still lost: pips positive, coloured as the loss
    expect(loss.pips).toBeGreaterThan(0)
    expect(classes(loss)).toEqual(['bold', 'neg', 'muted', 'neg', 'neg', 'neg', 'note', ''])
  })
})
