import { afterEach, describe, expect, it, vi } from 'vitest'
import { applyResultValue, findResultLabel, mt5ResultLabels } from '../../src/reports/mt5ResultLabels'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { pairDeals } from '../../src/stats/pairing'
import type { ReportStats } from '../../src/reports/reportRecords'
import { heading, mt5Page, page, table, tr } from '../fixtures/reportHtml'
import { readFixture } from '../fixtures/readFixture'

const EXPERT = [['Expert:', 'TrendRider']]

function dealRow(id: number, type = 'buy', direction = 'in', profit = '0.00', comment?: string): string[] {
  const cells = [`2024.01.0${id} 10:00:00`, String(id), 'EURUSD', type, direction, '0.10', '1.10000', String(id), '-0.50', '0.00', profit, '10 000.00']
  return comment === undefined ? cells : [...cells, comment]
}

const emptyMeta = {
  platform: 'mt5',
  broker: null,
  expert: null,
  symbol: null,
  timeframe: null,
  dateFrom: null,
  dateTo: null,
  deposit: null,
  currency: null,
  inputs: {},
}

describe('parseMt5Report on the English report', () => {
  const report = parseMt5Report(readFixture('mt5-en.html'))

  it('is ok', () => {
    expect(report.ok).toBe(true)
    expect(report.errors).toEqual([])
  })

  it('reads the settings and the inputs', () => {
    expect(report.meta).toEqual({
      platform: 'mt5',
      broker: 'Northwind Trading Ltd.',
      expert: 'TrendRider',
      symbol: 'EURUSD',
      timeframe: 'H1',
      dateFrom: '2024-01-01',
      dateTo: '2024-03-31',
      deposit: 10000,
      currency: null,
      inputs: { Lots: '0.1', TakeProfit: '50', Mode: 'a=b', Comment: '' },
    })
    expect(Object.keys(report.meta.inputs)).toEqual(['Lots', 'TakeProfit', 'Mode', 'Comment'])
  })

  it('reads every Results figure, pairs in parentheses and unknown labels', () => {
    expect(report.stats).toEqual({
      history_quality: 99,
      bars: 1500,
      ticks: 2345678,
      symbols_count: 1,
      initial_deposit: 10000,
      total_net_profit: 18.45,
      balance_dd_abs: 0,
      equity_dd_abs: 12,
      gross_profit: 65,
      balance_dd_max: 42.8,
      balance_dd_max_pct: 0.43,
      equity_dd_max: 55.1,
      equity_dd_max_pct: 0.55,
      gross_loss: -46.55,
      balance_dd_rel_pct: 0.43,
      balance_dd_rel_val: 42.8,
      equity_dd_rel_pct: 0.55,
      equity_dd_rel_val: 55.1,
      profit_factor: 1.4,
      expected_payoff: 6.15,
      margin_level: 4520.15,
      recovery_factor: 0.43,
      sharpe_ratio: 1.25,
      z_score: -0.61,
      z_probability: 45.85,
      ahpr: 1.0006,
      ahpr_pct: 0.06,
      lr_correlation: 0.35,
      ontester_result: 0,
      ghpr: 1.0006,
      ghpr_pct: 0.06,
      lr_std_error: 21.07,
      total_trades: 3,
      short_trades: 1,
      short_trades_won_pct: 0,
      long_trades: 2,
      long_trades_won_pct: 100,
      total_deals: 6,
      profit_trades: 2,
      profit_trades_pct: 66.67,
      loss_trades: 1,
      loss_trades_pct: 33.33,
      largest_profit_trade: 50,
      largest_loss_trade: -40,
      average_profit_trade: 32.5,
      average_loss_trade: -40,
      max_consecutive_wins: 1,
      max_consecutive_wins_profit: 50,
      max_consecutive_losses: 1,
      max_consecutive_losses_loss: -40,
      max_consecutive_profit: 50,
      max_consecutive_profit_count: 1,
      max_consecutive_loss: -40,
      max_consecutive_loss_count: 1,
      avg_consecutive_wins: 1,
      avg_consecutive_losses: 1,
      extra: { Leverage: '1:100', 'Holding Time Avg': '6:20:00' },
    })
  })

  it('reads the deals in row order and skips the orders and the totals row', () => {
    expect(report.deals.map((d) => [d.seq, d.dealId, d.type, d.direction, d.volume, d.profit, d.comment])).toEqual([
      [1, 1, 'balance', '', 0, 10000, null],
      [2, 2, 'buy', 'in', 0.1, 0, null],
      [3, 3, 'sell', 'out', 0.1, 50, 'tp 1.10500'],
      [4, 4, 'sell', 'in', 0.2, 0, null],
      [5, 5, 'buy', 'out', 0.2, -40, 'sl 1.10600'],
      [6, 6, 'buy', 'out', 0.3, 15, null],
    ])
    expect(report.deals[2]).toEqual({
      seq: 3,
      dealId: 3,
      orderId: 3,
      timeMs: Date.UTC(2024, 0, 2, 15, 30),
      symbol: 'EURUSD',
      type: 'sell',
      direction: 'out',
      volume: 0.1,
      price: 1.105,
      commission: -0.7,
      swap: -0.25,
      profit: 50,
      balance: 10048.35,
      comment: 'tp 1.10500',
    })
    expect(report.deals[0].symbol).toBeNull()
    expect(report.deals[4].timeMs).toBe(Date.UTC(2024, 0, 3, 18, 0))
  })

  it('pairs into the trades the report describes', () => {
    expect(pairDeals(report.deals).map((t) => [t.ticket, t.type, Math.round(t.profit * 100) / 100])).toEqual([
      [2, 'buy', 48.35],
      [4, 'sell', -42.8],
      [6, 'buy', 12.9],
    ])
  })

  it('reads the same from a text that still carries its byte-order mark', () => {
    expect(parseMt5Report('\ufeff' + readFixture('mt5-en.html'))).toEqual(report)
  })
})

describe('parseMt5Report on other layouts', () => {
  it('enters no section of a Russian report: only the broker and both errors', () => {
    expect(parseMt5Report(readFixture('mt5-ru-utf16le.html'))).toEqual({
      ok: false,
      errors: ['Settings не распознаны', 'Таблица Deals пуста или не найдена'],
      meta: { ...emptyMeta, broker: 'Northwind Trading Ltd.' },
      stats: {},
      deals: [],
    })
  })

  it('answers a page without tables with the one error', () => {
    expect(parseMt5Report('<html><body><p>Hello</p></body></html>')).toEqual({
      ok: false,
      errors: ['Не найдено таблиц отчёта'],
      meta: emptyMeta,
      stats: {},
      deals: [],
    })
  })

  it('answers a page with a table that is no report with both errors', () => {
    const report = parseMt5Report(page(table(tr('Name', 'Value'), tr('a', '1'))))
    expect(report.errors).toEqual(['Settings не распознаны', 'Таблица Deals пуста или не найдена'])
  })

  it('turns a failure of the HTML parser into the DOMParser error', () => {
    vi.stubGlobal(
      'DOMParser',
      class {
        parseFromString(): Document {
          throw new Error('out of memory')
        }
      },
    )
    expect(parseMt5Report('<table></table>')).toEqual({
      ok: false,
      errors: ['DOMParser: out of memory'],
      meta: emptyMeta,
      stats: {},
      deals: [],
    })
  })

  afterEach(() => vi.unstubAllGlobals())
})

describe('parseMt5Report: settings', () => {
  it.each<[string, string, Partial<Record<'timeframe' | 'dateFrom' | 'dateTo', string | null>>]>([
    ['a period with its range', 'M15 (2023.02.01 - 2023.12.31)', { timeframe: 'M15', dateFrom: '2023-02-01', dateTo: '2023-12-31' }],
    ['a range without spaces, text after it', 'H4(2023.02.01-2023.03.01) extra', { timeframe: 'H4', dateFrom: '2023-02-01', dateTo: '2023-03-01' }],
    ['a period without range', 'Daily something', { timeframe: 'Daily', dateFrom: null, dateTo: null }],
    ['a range in another date form', 'H1 (2023-02-01 - 2023-03-01)', { timeframe: 'H1', dateFrom: null, dateTo: null }],
    ['an empty period', '', { timeframe: null, dateFrom: null, dateTo: null }],
  ])('%s', (_name, value, expected) => {
    const report = parseMt5Report(mt5Page([...EXPERT, ['Period:', value]], [], [dealRow(1)]))
    expect(report.meta).toMatchObject(expected)
  })

  it('gives null for an empty expert or symbol, and matches labels exactly', () => {
    const report = parseMt5Report(mt5Page([['Expert:', ''], ['symbol:', 'EURUSD'], ['Symbol', '  GBPUSD  ']], [], [dealRow(1)]))
    expect([report.meta.expert, report.meta.symbol]).toEqual([null, 'GBPUSD'])
    expect(report.errors).toEqual([])
  })

  it('collapses white space in labels and values', () => {
    const report = parseMt5Report(mt5Page([['Expert :', 'Trend \n  Rider'], ['  Symbol: ', 'EURUSD']], [], [dealRow(1)]))
    expect([report.meta.expert, report.meta.symbol]).toEqual([null, 'EURUSD'])
    const spaced = parseMt5Report(mt5Page([['Expert:', 'Trend \n  Rider']], [], [dealRow(1)]))
    expect(spaced.meta.expert).toBe('Trend Rider')
  })

  it('ends the inputs at Expert, Symbol, Period and the Results heading', () => {
    const settings = [
      ['Inputs:', 'A=1'],
      ['', 'B=2'],
      ['Symbol:', 'EURUSD'],
      ['', 'C=3'],
      ['Inputs:', 'D=4'],
      ['Currency:', 'USD'],
      ['', 'E=5'],
    ]
    const html = mt5Page(settings, [['', 'F=6']], [dealRow(1)])
    expect(parseMt5Report(html).meta.inputs).toEqual({ A: '1', B: '2', D: '4', E: '5' })
  })

  it('ignores settings rows with fewer than two cells', () => {
    const html = mt5Page([['Inputs:', 'A=1'], ['B=2'], ['', 'C=3']], [], [dealRow(1)])
    expect(parseMt5Report(html).meta.inputs).toEqual({ A: '1', C: '3' })
  })
})

describe('parseMt5Report: sections and deals', () => {
  it('takes headings in any case, order and number', () => {
    const html = page(
      table(
        tr('Broker Ltd (build 12)'),
        heading('DEALS'),
        tr('Time', 'Deal', 'Direction'),
        tr(...dealRow(1)),
        heading('settings'),
        tr('Symbol:', 'EURUSD'),
        heading('Deals'),
        tr(...dealRow(2)),
        tr('time', 'DIRECTION'),
        tr(...dealRow(3)),
      ),
    )
    const report = parseMt5Report(html)
    expect(report.meta.broker).toBe('Broker Ltd')
    expect(report.meta.symbol).toBe('EURUSD')
    // The second Deals heading needs a header row again: deal 2 comes before it and is skipped.
    expect(report.deals.map((d) => [d.seq, d.dealId])).toEqual([
      [1, 1],
      [2, 3],
    ])
  })

  it('reads the rows of a nested table after the row holding it', () => {
    const inner = table(tr('Expert:', 'Nested'))
    const html = page(table(tr('x (Build 1)'), heading('Settings'), `<tr><td>${inner}</td></tr>`, heading('Deals'), tr('Time', 'Direction'), tr(...dealRow(1))))
    expect(parseMt5Report(html).meta.expert).toBe('Nested')
  })

  it.each<[string, string[], Record<string, unknown> | null]>([
    ['a row of 12 cells has no comment', dealRow(1), { comment: null }],
    ['an empty comment is null', dealRow(1, 'buy', 'in', '0', ''), { comment: null }],
    ['other types read as buy', dealRow(1, 'credit'), { type: 'buy' }],
    ['types and directions are lower-cased and trimmed', dealRow(1, ' SELL ', ' In/Out '), { type: 'sell', direction: 'in/out' }],
    ['a Close By closes as an out deal does', dealRow(1, 'sell', ' Out By '), { type: 'sell', direction: 'out' }],
    ['other directions read as empty', dealRow(1, 'buy', 'out in'), { direction: '' }],
    ['an empty direction stays empty', dealRow(1, 'balance', ''), { type: 'balance', direction: '' }],
    ['the volume before the slash', ['2024.01.01 10:00', '7', 'X', 'buy', 'in', '0.30 / 0.10', '1', '7', '0', '0', '0', '0'], { volume: 0.3, symbol: 'X' }],
    ['a deal number of 0 is skipped', ['2024.01.01 10:00', '0', 'X', 'buy', 'in', '1', '1', '1', '0', '0', '0', '0'], null],
    ['an empty deal number is skipped', ['2024.01.01 10:00', '', 'X', 'buy', 'in', '1', '1', '1', '0', '0', '0', '0'], null],
    ['a date without time is skipped', ['2024.01.01', '5', 'X', 'buy', 'in', '1', '1', '1', '0', '0', '0', '0'], null],
    ['a row of 11 cells is skipped', dealRow(1).slice(0, 11), null],
  ])('%s', (_name, cells, expected) => {
    const report = parseMt5Report(mt5Page(EXPERT, [], [cells]))
    if (expected === null) expect(report.deals).toEqual([])
    else expect(report.deals[0]).toMatchObject(expected)
  })

  it.each<[string, string[][], string[][], number | null]>([
    ['the first balance deal, even with profit 0, over Initial Deposit', [['Initial Deposit:', '5 000.00']], [dealRow(1, 'balance', '', '0.00'), dealRow(2, 'balance', '', '300.00')], 0],
    ['Initial Deposit without balance deals', [['Initial Deposit:', '5 000.00']], [dealRow(1)], 5000],
    ['null without either', [], [dealRow(1)], null],
  ])('deposit: %s', (_name, results, deals, expected) => {
    const report = parseMt5Report(mt5Page(EXPERT, results, deals))
    expect(report.meta.deposit).toBe(expected)
    expect(report.ok).toBe(true)
  })

  it.each<[string, string[][] | null]>([
    ['without a deals table', null],
    ['with only the header row', []],
  ])('a report %s is not ok, meta and stats filled', (_name, deals) => {
    const report = parseMt5Report(mt5Page([...EXPERT, ['Symbol:', 'EURUSD']], [['Total Trades:', '4']], deals))
    expect(report.ok).toBe(false)
    expect(report.errors).toEqual(['Таблица Deals пуста или не найдена'])
    expect(report.meta).toMatchObject({ expert: 'TrendRider', symbol: 'EURUSD', broker: 'Northwind Trading Ltd.' })
    expect(report.stats).toEqual({ total_trades: 4 })
  })
})

describe('parseMt5Report: results rows', () => {
  function stats(...rows: string[][]): ReportStats {
    return parseMt5Report(mt5Page(EXPERT, rows, [dealRow(1)])).stats
  }

  it('skips a label followed by an empty cell without consuming it', () => {
    expect(stats(['Gross Profit:', '', 'Gross Loss:', '-5', 'Bars:', '3'])).toEqual({ gross_loss: -5, bars: 3 })
    expect(stats(['Gross Profit:', '', '12'])).toEqual({})
  })

  it('consumes the value after a label, also after a bare colon', () => {
    expect(stats(['Gross Profit:', ':', '12'])).toEqual({ gross_profit: 0 })
    expect(stats([':', 'Total Trades:', '3'])).toEqual({})
    expect(stats(['Unknown:', 'x', 'Other label:', 'y'])).toEqual({ extra: { Unknown: 'x', 'Other label': 'y' } })
  })

  it('finds the history quality in the row text before any label', () => {
    expect(stats(['quality of the HISTORY QUALITY is 87%'])).toEqual({ history_quality: 87 })
    expect(stats(['History Quality 50%'], ['History Quality:', '90%'])).toEqual({ history_quality: 90 })
    expect(stats(['History Quality:', '90%'], ['History Quality 50%'])).toEqual({ history_quality: 90 })
  })

  it('overwrites a figure by a later row with the same label', () => {
    expect(stats(['Total Trades:', '4'], ['Total Trades:', '5'])).toEqual({ total_trades: 5 })
  })

  it('skips the label at the end of a row', () => {
    expect(stats(['Total Trades:'])).toEqual({})
  })
})

describe('applyResultValue', () => {
  function apply(label: string, value: string): ReportStats {
    const entry = findResultLabel(label)
    if (!entry) throw new Error(`no label ${label}`)
    const stats: ReportStats = {}
    applyResultValue(stats, entry, value)
    return stats
  }

  it.each<[string, string, ReportStats]>([
    ['Balance Drawdown Maximal', '1 234.56 (12.34%)', { balance_dd_max: 1234.56, balance_dd_max_pct: 12.34 }],
    ['Gross Profit', '1 234.56 (12.34%)', { gross_profit: 1234.56 }],
    ['Balance Drawdown Relative', '12.34% (1 234.56)', { balance_dd_rel_pct: 12.34, balance_dd_rel_val: 1234.56 }],
    ['Maximal consecutive loss (count)', '-123.45 (3)', { max_consecutive_loss: -123.45, max_consecutive_loss_count: 3 }],
    ['Maximal consecutive profit (count)', '10.5 (2.9)', { max_consecutive_profit: 10.5, max_consecutive_profit_count: 2 }],
    ['Maximum consecutive wins ($)', '5 (1 234.56)', { max_consecutive_wins: 5, max_consecutive_wins_profit: 1234.56 }],
    ['Equity Drawdown Maximal', '55.10', { equity_dd_max: 55.1 }],
    ['Total Trades', '12.7', { total_trades: 12 }],
    ['Profit Trades (% of total)', '7 (58.33%)  ', { profit_trades: 7, profit_trades_pct: 58.33 }],
    ['Z-Score', '-1.2 (a (b) c)', { z_score: -1.2, z_probability: 0 }],
    ['Z-Score', ')(', { z_score: 0 }],
    ['Sharpe Ratio', 'n/a', { sharpe_ratio: 0 }],
  ])('%s with %j', (label, value, expected) => {
    expect(apply(label, value)).toEqual(expected)
  })

  it('knows 41 labels with 56 keys', () => {
    expect(mt5ResultLabels).toHaveLength(41)
    const keys = mt5ResultLabels.flatMap((e) => (e.pairKey ? [e.key, e.pairKey] : [e.key]))
    expect(new Set(keys).size).toBe(56)
  })
})

function netOf(values: number[]): number {
  return Math.round(values.reduce((sum, v) => sum + v, 0) * 100) / 100
}

describe('parseMt5Report: trades and the net profit of the report', () => {
  it.each(['mt5-en.html', 'mt5-settings-en.html', 'mt5-reversal-en.html', 'mt5-closeby-en.html', 'mt5-hedging-en.html'])('%s pairs to the net profit it prints', (name) => {
    const report = parseMt5Report(readFixture(name))
    expect(netOf(pairDeals(report.deals).map((t) => t.profit))).toBe(report.stats.total_net_profit)
  })
})

describe('parseMt5Report on a report with its deposit and currency among the settings', () => {
  const report = parseMt5Report(readFixture('mt5-settings-en.html'))

  it('reads them into the meta and the stats', () => {
    expect(report.errors).toEqual([])
    expect(report.meta).toEqual({
      platform: 'mt5',
      broker: 'Northwind-Demo',
      expert: 'Range Breaker',
      symbol: 'EURUSD',
      timeframe: 'M30',
      dateFrom: '2024-05-01',
      dateTo: '2024-05-31',
      deposit: 1000,
      currency: 'USD',
      inputs: { Lots: '0.1', Range: '25', Note: 'A & B <draft>' },
    })
    expect(report.stats).toMatchObject({ initial_deposit: 1000, total_net_profit: 26.75, history_quality: 100, total_deals: 3 })
    expect(report.stats.extra).toBeUndefined()
    expect(report.deals.map((d) => [d.dealId, d.type, d.direction, d.commission, d.swap, d.profit, d.balance])).toEqual([
      [1, 'balance', '', 0, 0, 1000, 1000],
      [2, 'buy', 'in', -0.35, 0, 0, 999.65],
      [3, 'sell', 'out', -0.35, 0, 40, 1039.3],
      [4, 'sell', 'out', -0.35, -0.2, -12, 1026.75],
    ])
  })

  it.each<[string, string[][], string[][], Partial<{ deposit: number | null; currency: string | null; initial: number | undefined }>]>([
    ['the deposit from the settings without a balance deal', [['Initial Deposit:', '1 000.00'], ['Currency:', 'USD']], [], { deposit: 1000, currency: 'USD', initial: 1000 }],
    ['a deposit with its currency behind it', [['Initial Deposit:', '2 500.50 USD']], [], { deposit: 2500.5, initial: 2500.5 }],
    ['a later Results row over the settings', [['Initial Deposit:', '1 000.00']], [['Initial Deposit:', '3 000.00']], { deposit: 3000, initial: 3000 }],
    ['an empty deposit and currency', [['Initial Deposit:', ''], ['Currency:', '']], [], { deposit: null, currency: null, initial: undefined }],
  ])('%s', (_name, settings, results, expected) => {
    const parsed = parseMt5Report(mt5Page([...EXPERT, ...settings], results, [dealRow(1)]))
    expect(parsed.ok).toBe(true)
    const got = { deposit: parsed.meta.deposit, currency: parsed.meta.currency, initial: parsed.stats.initial_deposit }
    expect(got).toMatchObject(expected)
  })
})
