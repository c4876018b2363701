import { afterEach, describe, expect, it, vi } from 'vitest'
import { isMt4Report } from '../../src/reports/mt4Detect'
import { translateMt4Label } from '../../src/reports/mt4Labels'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { rowAllCells } from '../../src/reports/tableRows'
import { pairDeals } from '../../src/stats/pairing'
import { mt4Page } from '../fixtures/reportHtml'
import { readFixture } from '../fixtures/readFixture'

const at = (text: string) => Date.parse(text.replace(' ', 'T') + ':00Z')
const DEPOSIT = [['Initial deposit', '1000.00']]

function order(n: number, time: string, kind: string, ticket: number, result = '', balance = ''): string[] {
  return [String(n), time, kind, String(ticket), '0.10', `1.1${n}`, '0', '0', result, balance]
}

describe('isMt4Report', () => {
  it.each<[string, string, boolean]>([
    ['the grey header colour', '<tr bgcolor="#C0C0C0"><td>x</td></tr>', true],
    ['the bare # cell', '<tr><td>#</td></tr>', true],
    ['a # cell with attributes only', '<tr><td align=right>#</td></tr>', false],
    ['a # cell in upper-case tags', '<TR><TD>#</TD></TR>', false],
    ['neither marker', '<table><tr><td>Deals</td></tr></table>', false],
    ['Direction after a tag, despite the markers', '<td>#</td><td bgcolor="#c0c0c0">DIRECTION</td>', false],
    ['a German direction header', '<td>#</td><td>Richtung</td>', false],
    ['a Russian direction header', '<td>#</td><td>Направление</td>', false],
    ['a Turkish direction header', '<td>#</td><td>YÖN</td>', false],
    ['direction words not right after a tag', '<td>#</td><td> Direction</td>', true],
  ])('%s -> %s', (_name, text, expected) => {
    expect(isMt4Report(text)).toBe(expected)
  })

  it('tells the fixtures apart', () => {
    expect(isMt4Report(readFixture('mt4-en.html'))).toBe(true)
    expect(isMt4Report(readFixture('mt4-ru-utf16le.html'))).toBe(true)
    expect(isMt4Report(readFixture('mt5-en.html'))).toBe(false)
    expect(isMt4Report(readFixture('mt5-ru-utf16le.html'))).toBe(false)
  })
})

describe('translateMt4Label', () => {
  it.each([
    ['  Einlage ', 'Initial deposit'],
    ['Beneficio neto total', 'Total net profit'],
    ['Negociações com lucro (% do total)', 'Profit trades (% of total)'],
    ['Качество моделирования', 'Modelling quality'],
    ['Modellierungsqualität', 'Modelling quality'],
    ['einlage', 'einlage'],
    ['Initial deposit', 'Initial deposit'],
  ])('%j -> %j', (text, expected) => {
    expect(translateMt4Label(text)).toBe(expected)
  })
})

describe('parseMt4Report on the English report', () => {
  const report = parseMt4Report(readFixture('mt4-en.html'))

  it('is ok and reads the header and the settings', () => {
    expect(report.errors).toEqual([])
    expect(report.ok).toBe(true)
    expect(report.meta).toEqual({
      platform: 'mt4',
      broker: 'Northwind Trading Ltd.',
      expert: 'Hedgehog',
      symbol: 'EURUSD',
      timeframe: 'H1',
      dateFrom: '2024-02-01',
      dateTo: '2024-02-29',
      deposit: 10000,
      currency: null,
      inputs: { Lots: '0.1', TakeProfit: '50', Mode: 'fast' },
    })
  })

  it('always carries its 20 figures, null where nothing was read', () => {
    expect(report.stats).toEqual({
      initial_deposit: 10000,
      total_net_profit: 85,
      gross_profit: 165,
      gross_loss: -80,
      profit_factor: 2.06,
      expected_payoff: 21.25,
      total_trades: 4,
      profit_trades: 2,
      loss_trades: 2,
      short_trades: 1,
      long_trades: 3,
      short_trades_won: 0,
      long_trades_won: 2,
      balance_dd_abs: 12.5,
      balance_dd_max: 80,
      balance_dd_max_pct: 0.79,
      balance_dd_rel_pct: 0.79,
      equity_dd_max: null,
      equity_dd_max_pct: null,
      history_quality: 90,
    })
  })

  it('turns each closed order into an in and an out deal, in the order of the closing rows', () => {
    expect(report.deals.map((d) => [d.seq, d.dealId, d.orderId, d.type, d.direction, d.timeMs, d.volume, d.price, d.profit, d.balance, d.comment])).toEqual([
      [1, 1, 2, 'sell', 'in', at('2024-02-01 11:00'), 0.2, 1.081, 0, 0, null],
      [2, 2, 2, 'buy', 'out', at('2024-02-02 09:00'), 0.2, 1.085, -80, 9920, 'sl'],
      [3, 3, 1, 'buy', 'in', at('2024-02-01 10:00'), 0.1, 1.08, 0, 0, null],
      [4, 4, 1, 'sell', 'out', at('2024-02-02 10:00'), 0.1, 1.085, 50, 9970, 'tp'],
      [5, 5, 3, 'buy', 'in', at('2024-02-05 08:00'), 0.1, 1.082, 0, 0, null],
      [6, 6, 3, 'sell', 'out', at('2024-02-05 10:00'), 0.1, 1.083, 10, 9980, null],
      [7, 7, 6, 'buy', 'in', at('2024-02-07 15:00'), 0.3, 1.09, 0, 0, null],
      [8, 8, 6, 'sell', 'out', at('2024-02-07 15:00'), 0.3, 1.09, 105, 10085, null],
      [9, 9, 7, 'sell', 'in', at('2024-02-09 10:00'), 0.1, 1.085, 0, 0, null],
      [10, 10, 7, 'buy', 'out', at('2024-02-09 12:00'), 0.1, 1.086, -5, 10080, null],
    ])
    expect(report.deals.every((d) => d.symbol === 'EURUSD' && d.commission === 0 && d.swap === 0)).toBe(true)
  })

  it('pairs back into one trade per closed order', () => {
    expect(pairDeals(report.deals).map((t) => [t.ticket, t.type, t.profit])).toEqual([
      [3, 'buy', 50],
      [1, 'sell', -80],
      [5, 'buy', 10],
      [7, 'buy', 105],
      [9, 'sell', -5],
    ])
  })
})

describe('parseMt4Report on a Russian report in UTF-16LE', () => {
  const report = parseMt4Report(readFixture('mt4-ru-utf16le.html'))

  it('reads the translated labels and settings keys', () => {
    expect(report.ok).toBe(true)
    expect(report.meta).toMatchObject({
      symbol: 'GBPUSD',
      timeframe: 'H4',
      dateFrom: '2023-05-02',
      dateTo: '2023-06-30',
      deposit: 5000,
      inputs: { Lots: '0.2', Risk: '1.5' },
    })
    expect(report.stats).toMatchObject({
      initial_deposit: 5000,
      total_net_profit: 120,
      gross_loss: 0,
      total_trades: 1,
      short_trades: 0,
      short_trades_won: 0,
      long_trades: 1,
      long_trades_won: 1,
      balance_dd_max: 15,
      balance_dd_max_pct: 0.3,
      profit_trades: null,
      history_quality: null,
    })
    expect(report.deals.map((d) => [d.type, d.direction, d.profit, d.comment])).toEqual([
      ['buy', 'in', 0, null],
      ['sell', 'out', 120, 'tp'],
    ])
  })
})

describe('parseMt4Report: settings values', () => {
  it.each<[string, string, Record<string, unknown>]>([
    ['a symbol with its description', 'EURUSD (Euro vs US Dollar)', { symbol: 'EURUSD' }],
    ['a symbol run into lower case', 'EURUSDm', { symbol: null }],
    ['a symbol with a suffix after a full stop', 'EURUSD.pro (x)', { symbol: 'EURUSD.' }],
    ['a symbol ending in a full stop', 'EURUSD.', { symbol: 'EURUSD' }],
    ['a symbol with digits and underscores', 'US_30 index', { symbol: 'US_30' }],
    ['a lower-case symbol', 'eurusd', { symbol: null }],
  ])('%s', (_name, value, expected) => {
    const report = parseMt4Report(mt4Page([['Symbol', value], ...DEPOSIT], []))
    expect(report.meta).toMatchObject(expected)
  })

  it.each<[string, string, Record<string, unknown>]>([
    ['timeframe and the first two dates', '15 Minutes (M15) 2022.01.03 00:00 - 2022.02.28 23:45 (2022.01.01 - 2022.03.01)', { timeframe: 'M15', dateFrom: '2022-01-03', dateTo: '2022-02-28' }],
    ['one date only', 'Daily (D1) 2022.01.03', { timeframe: 'D1', dateFrom: '2022-01-03', dateTo: null }],
    ['no parenthesised word', 'Daily D1 ( D1 )', { timeframe: null }],
  ])('period: %s', (_name, value, expected) => {
    const report = parseMt4Report(mt4Page([['Period', value], ...DEPOSIT], []))
    expect(report.meta).toMatchObject(expected)
  })

  it('takes the value from the third cell of a longer row and merges inputs of several rows', () => {
    const rows = [
      ['Parameters', 'ignored=1', 'Lots=0.1; TakeProfit=50; Comment=;'],
      ['inputs', 'Lots=0.3;Spaced = 1;Name=a b ;Blank=  ;x-y=2'],
    ]
    const report = parseMt4Report(mt4Page([...rows, ...DEPOSIT], []))
    expect(report.meta.inputs).toEqual({ Lots: '0.3', TakeProfit: '50', Name: 'a b', y: '2' })
  })

  it('reads the settings keys of other languages', () => {
    const rows = [
      ['Símbolo', 'USDJPY (x)'],
      ['Zeitraum', '1 Stunde (H1) 2021.06.01 00:00 - 2021.06.30 23:00'],
      ['Eingaben', 'Lots=1;'],
    ]
    expect(parseMt4Report(mt4Page([...rows, ...DEPOSIT], [])).meta).toMatchObject({
      symbol: 'USDJPY',
      timeframe: 'H1',
      dateFrom: '2021-06-01',
      dateTo: '2021-06-30',
      inputs: { Lots: '1' },
    })
  })
})

describe('parseMt4Report: figures', () => {
  function stats(...rows: string[][]) {
    return parseMt4Report(mt4Page(rows, [])).stats
  }

  it.each<[string, string[], Record<string, unknown>]>([
    ['total trades 0 reads as null', ['Total trades', '0'], { total_trades: null }],
    ['total trades reads the leading integer', ['Total trades', ' 12 trades'], { total_trades: 12 }],
    ['modelling quality n/a reads as no quality', ['Modelling quality', 'n/a'], { history_quality: null }],
    ['modelling quality without a figure reads as no quality', ['Modelling quality', '-'], { history_quality: null }],
    ['modelling quality 0%', ['Modelling quality', '0.00%'], { history_quality: 0 }],
    ['modelling quality rounds halves up', ['Modelling quality', '89.5%'], { history_quality: 90 }],
    ['short positions with their won share', ['Short positions (won %)', '120 (55.5%)'], { short_trades: 120, short_trades_won: 67 }],
    ['short positions without a share', ['Short positions (won %)', '120'], { short_trades: null, short_trades_won: null }],
    ['maximal drawdown with a percentage', ['Maximal drawdown', '1 234.50 (12.5%)'], { balance_dd_max: 1234.5, balance_dd_max_pct: 12.5 }],
    ['maximal drawdown without a percentage', ['Maximal drawdown', '-77.00'], { balance_dd_max: -77, balance_dd_max_pct: null }],
    ['relative drawdown takes the first percentage', ['Relative drawdown', '3.25% (325.00)'], { balance_dd_rel_pct: 3.25 }],
    ['relative drawdown without a percentage', ['Relative drawdown', '325.00'], { balance_dd_rel_pct: null }],
    ['profit trades take the first digits', ['Profit trades (% of total)', '33 (55.00%)'], { profit_trades: 33 }],
    ['a label with an empty value is passed over', ['Gross profit', '', 'Gross loss', '-5'], { gross_profit: null, gross_loss: -5 }],
    ['an unknown label lets its value be a label', ['Spread', 'Gross profit', '40'], { gross_profit: 40 }],
    ['a known label consumes its value', ['Gross profit', 'Gross loss', '-5'], { gross_profit: 0, gross_loss: null }],
  ])('%s', (_name, row, expected) => {
    expect(stats(row)).toMatchObject(expected)
  })

  it('lets a later match overwrite an earlier one', () => {
    expect(stats(['Gross profit', '1'], ['Gross profit', '2']).gross_profit).toBe(2)
  })

  it('reads the cells of a row at any depth, the outer cell first', () => {
    const doc = new DOMParser().parseFromString(
      '<table><tr><td>A<table><tr><td>B</td><td> C </td></tr></table></td><td>D</td></tr></table>',
      'text/html',
    )
    const outer = doc.querySelector('tr') as Element
    expect(rowAllCells(outer)).toEqual(['AB C', 'B', 'C', 'D'])
  })
})

describe('parseMt4Report: orders', () => {
  it('gives an opening buy at the closing row when no open row was seen', () => {
    const report = parseMt4Report(mt4Page(DEPOSIT, [order(1, '2024.03.01 10:00', 'close', 9, '12.00', '1012.00')]))
    expect(report.deals.map((d) => [d.type, d.direction, d.timeMs, d.price])).toEqual([
      ['buy', 'in', at('2024-03-01 10:00'), 1.11],
      ['sell', 'out', at('2024-03-01 10:00'), 1.11],
    ])
  })

  it('dates the range from the first and the last deal when the period gave none', () => {
    const orders = [
      order(1, '2024.03.01 10:00', 'buy', 1),
      order(2, '2024.03.02 10:00', 'sell', 2),
      order(3, '2024.03.03 10:00', 's/l', 2, '-5', '995'),
      order(4, '2024.03.09 23:59', 't/p', 1, '9', '1004'),
    ]
    const report = parseMt4Report(mt4Page([['Period', 'Daily (D1)'], ...DEPOSIT], orders))
    expect([report.meta.dateFrom, report.meta.dateTo]).toEqual(['2024-03-02', '2024-03-09'])
    expect(report.deals.map((d) => [d.orderId, d.comment])).toEqual([
      [2, null],
      [2, 'sl'],
      [1, null],
      [1, 'tp'],
    ])
  })

  it('makes no deals of results "-" or empty, modify or cancel rows, and keeps the open order', () => {
    const orders = [
      order(1, '2024.03.01 10:00', 'sell', 4),
      order(2, '2024.03.01 11:00', 'close', 4, '-'),
      order(3, '2024.03.01 12:00', 'close', 4, ''),
      order(4, '2024.03.01 13:00', 'modify', 4, '5', '1005'),
      order(5, '2024.03.01 14:00', 'CANCEL', 4, '5', '1005'),
      order(6, '2024.03.01 15:00', 'Take Profit', 4, '7', '1007'),
    ]
    const report = parseMt4Report(mt4Page(DEPOSIT, orders))
    expect(report.deals.map((d) => [d.type, d.timeMs, d.profit, d.comment])).toEqual([
      ['sell', at('2024-03-01 10:00'), 0, null],
      ['buy', at('2024-03-01 15:00'), 7, null],
    ])
  })

  it('skips short rows and rows before the header', () => {
    const rows = [order(1, '2024.03.01 10:00', 'close', 1, '1', '1')]
    const html = mt4Page(DEPOSIT, [['1', '2024.03.01 10:00', 'close'], order(2, '2024.03.01 10:00', 'close', 2, '3', '4')])
    const before = `<table>${rows.map((r) => `<tr>${r.map((c) => `<td>${c}</td>`).join('')}</tr>`).join('')}</table>`
    const report = parseMt4Report(html.replace('<body>', `<body>${before}`))
    expect(report.deals.map((d) => d.orderId)).toEqual([2, 2])
  })

  it.each<[string, string]>([
    ['a header without the English words', '<tr><td>#</td><td>Время</td><td>Тип</td><td>Ордер</td></tr>'],
    ['a header whose first cell is not #', '<tr><td>No</td><td>Time</td><td>Type</td><td>Order</td></tr>'],
    ['a header of three cells', '<tr><td>#</td><td>Type</td><td>Order</td></tr>'],
  ])('finds no deals under %s', (_name, header) => {
    const orders = [order(1, '2024.03.01 10:00', 'close', 1, '1', '1')]
    const report = parseMt4Report(mt4Page([['Начальный депозит', '100']], orders, header))
    expect(report.deals).toEqual([])
    expect(report.errors).toEqual(['MT4: deals table not found or empty'])
    expect(report.meta.deposit).toBe(100)
  })

  it('is not ok without a deposit label, even with deals', () => {
    const report = parseMt4Report(mt4Page([], [order(1, '2024.03.01 10:00', 'close', 1, '1', '1')]))
    expect(report.deals).toHaveLength(2)
    expect(report.meta.deposit).toBeNull()
    expect(report.errors).toEqual(['MT4: initial deposit not found'])
  })

  it('takes a deposit of 0 as read', () => {
    const report = parseMt4Report(mt4Page([['Initial deposit', '0.00']], [order(1, '2024.03.01 10:00', 'close', 1, '1', '1')]))
    expect([report.ok, report.meta.deposit]).toEqual([true, 0])
  })

  it('lists both errors in order for an empty document', () => {
    expect(parseMt4Report('').errors).toEqual(['MT4: deals table not found or empty', 'MT4: initial deposit not found'])
  })

  it('reads the broker line even when only the build remains', () => {
    const html = `<div style="FONT: 10pt Arial">(Build 600)</div><div style="font:10pt">Later Broker (build600) x</div>`
    expect(parseMt4Report(html).meta.broker).toBe('Later Broker  x')
    expect(parseMt4Report(`<div style="font: 10pt">(Build 600)</div>`).meta.broker).toBe('')
  })
})

describe('parseMt4Report when the HTML parser fails', () => {
  afterEach(() => vi.unstubAllGlobals())

  it('answers a report with the parser error instead of throwing', () => {
    vi.stubGlobal(
      'DOMParser',
      class {
        parseFromString(): Document {
          throw new Error('out of memory')
        }
      },
    )
    const report = parseMt4Report('<table></table>')
    expect(report.ok).toBe(false)
    expect(report.errors).toEqual(['MT4: DOMParser: out of memory'])
    expect(report.deals).toEqual([])
    expect(Object.values(report.stats).every((v) => v === null)).toBe(true)
  })
})

function netOf(deals: { profit: number }[]): number {
  return Math.round(deals.reduce((sum, d) => sum + d.profit, 0) * 100) / 100
}

describe('parseMt4Report on a report ending with "close at stop"', () => {
  const report = parseMt4Report(readFixture('mt4-close-at-stop-en.html'))

  it('keeps the position the tester closed at the end of the test', () => {
    expect(report.ok).toBe(true)
    const trades = pairDeals(report.deals)
    expect(trades.map((t) => [t.ticket, t.type, t.profit, t.commentClose])).toEqual([
      [1, 'buy', 10, null],
      [3, 'sell', -10, 'sl'],
      [5, 'buy', 60, null],
    ])
    expect(trades).toHaveLength(report.stats.total_trades as number)
    expect(netOf(trades)).toBe(report.stats.total_net_profit)
    expect(report.deals[report.deals.length - 1]).toMatchObject({ orderId: 3, direction: 'out', timeMs: at('2024-04-30 23:59'), balance: 10060 })
  })
})

describe('parseMt4Report on a report with swap close and swap open rows', () => {
  const report = parseMt4Report(readFixture('mt4-swap-en.html'))

  it('closes at every rollover and continues the position under the new order number', () => {
    expect(report.ok).toBe(true)
    expect(report.deals.filter((d) => d.direction === 'in').map((d) => [d.orderId, d.type, d.timeMs, d.volume, d.price])).toEqual([
      [1, 'buy', at('2024-03-04 10:00'), 0.1, 1.08],
      [2, 'sell', at('2024-03-04 14:00'), 0.2, 1.082],
      [3, 'buy', at('2024-03-04 23:59'), 0.1, 1.081],
      [4, 'sell', at('2024-03-04 23:59'), 0.2, 1.0815],
      [5, 'sell', at('2024-03-05 23:59'), 0.2, 1.083],
    ])
    const trades = pairDeals(report.deals)
    expect(trades.map((t) => [t.type, t.profit])).toEqual([
      ['buy', 10],
      ['sell', 10],
      ['buy', 40],
      ['sell', -30],
      ['sell', -20],
    ])
    expect(netOf(trades)).toBe(report.stats.total_net_profit)
    expect(trades.filter((t) => t.type === 'sell')).toHaveLength(report.stats.short_trades as number)
    expect(trades.filter((t) => t.type === 'buy')).toHaveLength(report.stats.long_trades as number)
  })

  it('reads a modelling quality of n/a as no quality', () => {
    expect(report.stats.history_quality).toBeNull()
  })
})

describe('parseMt4Report: swap rows', () => {
  function types(orders: string[][]): [number, string, string][] {
    return parseMt4Report(mt4Page(DEPOSIT, orders)).deals.map((d) => [d.orderId, d.type, d.direction])
  }

  it.each<[string, string[][], [number, string, string][]]>([
    [
      'a swap open without a swap close at its time opens a buy',
      [order(1, '2024.03.01 10:00', 'sell', 1), order(2, '2024.03.01 23:59', 'swap close', 1, '2', '1002'), order(3, '2024.03.02 23:59', 'swap open', 2), order(4, '2024.03.03 10:00', 'close', 2, '1', '1003')],
      [[1, 'sell', 'in'], [1, 'buy', 'out'], [2, 'buy', 'in'], [2, 'sell', 'out']],
    ],
    [
      'a swap open takes the type of the latest swap close at its time',
      [order(1, '2024.03.01 10:00', 'buy', 1), order(2, '2024.03.01 11:00', 'sell', 2), order(3, '2024.03.01 23:59', 'swap close', 2, '1', '1001'), order(4, '2024.03.01 23:59', 'swap open', 3), order(5, '2024.03.02 10:00', 'close', 3, '1', '1002')],
      [[2, 'sell', 'in'], [2, 'buy', 'out'], [3, 'sell', 'in'], [3, 'buy', 'out']],
    ],
    [
      'a swap close without a result closes nothing',
      [order(1, '2024.03.01 10:00', 'sell', 1), order(2, '2024.03.01 23:59', 'swap close', 1, '-'), order(3, '2024.03.01 23:59', 'swap open', 2), order(4, '2024.03.02 10:00', 'close', 2, '1', '1001')],
      [[2, 'buy', 'in'], [2, 'sell', 'out']],
    ],
  ])('%s', (_name, orders, expected) => {
    expect(types(orders)).toEqual(expected)
  })
})
