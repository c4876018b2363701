import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { checkWhole, checkWholeClosed, checkWholeClosedInSlices, closesDocument, wholeReportErrors } from '../../src/reports/wholeReport'
import { readFixture } from '../fixtures/readFixture'
import { mt5Page } from '../fixtures/reportHtml'
import { histories } from '../fixtures/dealHistory'
import { worldHedgingRuns } from '../fixtures/hedgingHistory'
import { largeMt5Report } from '../fixtures/largeMt5Report'
import { cutAt, mt4RunReport, mt5RunReport, withoutTail } from '../fixtures/runReports'
import { parsedReport } from '../support/storedReports'

const PROFITS = Array.from({ length: 40 }, (_, i) => ((i * 7919) % 9000) - 3000)
const MT5 = mt5RunReport(PROFITS)

const mt5Errors = (text: string) => wholeReportErrors(text, parseMt5Report(text))
const mt4Errors = (text: string) => wholeReportErrors(text, parseMt4Report(text))

describe('wholeReportErrors', () => {
  it.each([
    ['a whole MetaTrader 5 report', () => mt5Errors(MT5)],
    ['the MetaTrader 5 fixture with costs and an out deal of its own', () => mt5Errors(readFixture('mt5-en.html'))],
    ['a whole MetaTrader 4 report', () => mt4Errors(mt4RunReport([1250, -830, 402]))],
    ['a MetaTrader 4 report whose rows sum one cent below its summary', () => mt4Errors(mt4RunReport([1250, -830, 401], 822))],
    ['a MetaTrader 4 report of one row one cent below its summary', () => mt4Errors(mt4RunReport([1999], 2000))],
    ['the MetaTrader 4 fixture with swaps', () => mt4Errors(readFixture('mt4-swap-en.html'))],
    ['the MetaTrader 4 fixture closed at its stop', () => mt4Errors(readFixture('mt4-close-at-stop-en.html'))],
    ['a report that prints no summary', () => mt5Errors(mt5Page([['Symbol:', 'EURUSD']], [], [['2024.01.02 09:00:00', '2', 'EURUSD', 'buy', 'in', '0.1', '1.1', '2', '0', '0', '0', '0', '']]))],
  ])('finds nothing wrong in %s', (_name, errors) => {
    expect(errors()).toEqual([])
  })

  it.each([0.45, 0.7, 0.9])('refuses a MetaTrader 5 report cut at %s of its text, though its reader reads it', (share) => {
    const cut = cutAt(MT5, share)
    expect(parseMt5Report(cut).ok).toBe(true)
    const errors = mt5Errors(cut)
    expect(errors[0]).toBe('Отчёт неполный: нет закрывающего тега </html>')
    expect(errors.slice(1).join('\n')).toMatch(/Total Trades 40[\s\S]*последний баланс/)
  })

  it.each([
    ['a whole XML report', '<?xml version="1.0"?>\n<Workbook><Worksheet/></Workbook>\r\n', []],
    ['a whole XML report after a byte-order mark', '\uFEFF<?xml version="1.0"?><Workbook></workbook >', []],
    ['an XML report cut short', '<?xml version="1.0"?>\n<Workbook><Worksheet>', ['Отчёт неполный: нет закрывающего тега </Workbook>']],
    ['an XML report ending as HTML', '<?xml version="1.0"?>\n<Workbook></html>', ['Отчёт неполный: нет закрывающего тега </Workbook>']],
    ['an HTML report ending as XML', '<html><body></Workbook>', ['Отчёт неполный: нет закрывающего тега </html>']],
  ])('names the closing tag of its own kind: %s', (_name, text, errors) => {
    expect(wholeReportErrors(text, parseMt5Report(text)).slice(0, 1)).toEqual(errors)
  })

  it('refuses a closed document that has lost its last deals, by its own figures', () => {
    const lost = withoutTail(MT5, 0.8)
    const parsed = parseMt5Report(lost)
    expect(parsed.ok).toBe(true)
    const trades = parsed.deals.filter((d) => d.direction === 'out').length
    const errors = mt5Errors(lost)
    expect(errors.some((e) => e.startsWith('Отчёт неполный: сделки дают прибыль'))).toBe(true)
    expect(errors).toContain(`Отчёт неполный: закрытых сделок ${trades}, а Total Trades 40`)
    expect(errors.some((e) => e.startsWith('Отчёт неполный: последний баланс'))).toBe(true)
  })

  it.each([
    ['cut halfway', cutAt(mt4RunReport([1250, -830, 402, 77, -5]), 0.75), 'MT4: report is incomplete: no closing </html> tag'],
    ['two cents below its summary on one row', mt4RunReport([1998], 2000), 'MT4: report is incomplete: its orders add up to 19.98, its Total net profit is 20.00'],
    ['its summary counting one trade more', mt4RunReport([100, 200]).replace('<td>2</td>', '<td>3</td>'), 'MT4: report is incomplete: 2 closed orders, its Total trades is 3'],
  ])('refuses a MetaTrader 4 report %s', (_name, text, error) => {
    expect(mt4Errors(text)).toContain(error)
  })

  it('checks the last balance against the deposit plus the profit', () => {
    const moved = MT5.replace(
      /<td>([\d ]+\.\d\d)<\/td><td><\/td><\/tr>\n<\/table>/,
      (_all, balance: string) => `<td>${(Number(balance.replace(/ /g, '')) + 0.02).toFixed(2)}</td><td></td></tr>\n</table>`,
    )
    expect(mt5Errors(moved)).toEqual([expect.stringMatching(/^Отчёт неполный: последний баланс \d+\.\d\d, /), expect.stringMatching(/^Отчёт неполный: последний баланс \d+\.\d\d \(#81\), /)])
  })

  it("refuses a report one of whose closes was changed, though its sums stay within their figures' rounding", () => {
    // the close of deal 21 from 52.71 to 52.86, every balance as printed
    const changed = MT5.replace('<td>52.71</td><td>10099.55</td>', '<td>52.86</td><td>10099.55</td>')
    expect(changed).not.toBe(MT5)
    expect(mt5Errors(changed)).toEqual(['Отчёт неполный: последний баланс 10099.55 (#21), а депозит с прибылью 10099.70'])
  })

  it('finds every balance following from the one before in every report of its own and every generated run', () => {
    const reports = [
      ...['mt5-en.html', 'mt5-settings-en.html', 'mt5-reversal-en.html', 'mt5-closeby-en.html', 'mt5-hedging-en.html', 'mt5-ru-utf16le.html'].map((name) => {
        const text = readFixture(name)
        return [text, parseMt5Report(text)] as const
      }),
      ...['mt4-en.html', 'mt4-ru-1251.html', 'mt4-ru-utf16le.html', 'mt4-ru-utf16le-nomark.html', 'mt4-ru-utf8-labelled-1251.html', 'mt4-swap-en.html', 'mt4-close-at-stop-en.html'].map((name) => {
        const text = readFixture(name)
        return [text, parseMt4Report(text)] as const
      }),
      [largeMt5Report(3001), parseMt5Report(largeMt5Report(3001))] as const,
    ]
    // a deal named in a failure is one whose balance does not follow
    const namesDeal = (errors: string[]) => errors.filter((e) => /\(#\d+\)/.test(e))
    for (const [text, report] of reports) expect(namesDeal(wholeReportErrors(text, report)), report.meta.expert ?? '').toEqual([])
    fc.assert(
      fc.property(worldHedgingRuns, histories, ({ deals }, history) => {
        for (const list of [deals, history.deals]) {
          const net = list.slice(1).reduce((sum, d) => sum + Math.round((d.profit + d.commission + d.swap) * 100), 0)
          const report = parsedReport(list, { total_net_profit: net / 100, total_trades: null })
          expect(namesDeal(wholeReportErrors('<html></html>', report))).toEqual([])
        }
      }),
      { seed: 8604, numRuns: 200 },
    )
  })

  it('adds its failures to the errors of the reader, whose result is then not ok', () => {
    const cut = cutAt(MT5, 0.6)
    const checked = checkWhole(cut, parseMt5Report(cut))
    expect(checked.ok).toBe(false)
    expect(checked.errors[0]).toBe('Отчёт неполный: нет закрывающего тега </html>')
    const whole = parseMt5Report(MT5)
    expect(checkWhole(MT5, whole)).toBe(whole)
  })

  it('holds for every run: the whole report passes, and any cut inside its deals is refused (seeded)', () => {
    fc.assert(
      fc.property(fc.array(fc.integer({ min: -50_000, max: 50_000 }), { minLength: 1, maxLength: 25 }), fc.double({ min: 0.5, max: 0.999, noNaN: true }), (profits, share) => {
        const text = mt5RunReport(profits)
        expect(mt5Errors(text)).toEqual([])
        const cut = cutAt(text, share)
        expect(mt5Errors(cut).length).toBeGreaterThan(0)
      }),
      { seed: 6402, numRuns: 60 },
    )
  })
})

// One deal row of a MetaTrader 5 report: its type, direction, profit and commission; each deal its
// own order at its own hour unless given; `kept` false for an operation that leaves the balance
// as it was (a credit), `blank` for a row that prints no balance.
interface Row {
  type: string
  dir: string
  profit?: number
  fee?: number
  order?: number
  hour?: number
  kept?: boolean
  blank?: boolean
}

function runReport(rows: Row[], net: number, trades: number): string {
  let balance = 0
  const cells = rows.map((r, i) => {
    const [profit, fee] = [r.profit ?? 0, r.fee ?? 0]
    if (r.kept !== false) balance += profit + fee
    const hour = String(r.hour ?? i).padStart(2, '0')
    const position = r.dir ? ['EURUSD', r.type, r.dir, '0.10', '1.10000'] : ['', r.type, '', '', '']
    return [`2024.01.02 ${hour}:00:00`, String(i + 1), ...position, String(r.order ?? i + 1), fee.toFixed(2), '0.00', profit.toFixed(2), r.blank ? '' : balance.toFixed(2), '']
  })
  return mt5Page([['Expert:', 'TrendRider'], ['Symbol:', 'EURUSD']], [['Total Net Profit:', net.toFixed(2)], ['Total Trades:', String(trades)]], cells)
}

const FUNDING: Row = { type: 'balance', dir: '', profit: 1000 }
const CLOSE_BY: Row[] = [
  FUNDING,
  { type: 'buy', dir: 'in', fee: -0.5 },
  { type: 'sell', dir: 'in', fee: -0.5 },
  { type: 'sell', dir: 'out by', profit: 20, order: 9, hour: 5 },
  { type: 'buy', dir: 'out by', order: 9, hour: 5 },
  { type: 'buy', dir: 'in', fee: -0.5 },
  { type: 'sell', dir: 'out', profit: 10, fee: -0.5 },
]
const TRADE: Row[] = [
  { type: 'buy', dir: 'in', fee: -0.7 },
  { type: 'sell', dir: 'out', profit: 25, fee: -0.7 },
]

describe('checkWholeClosedInSlices', () => {
  const LONG = mt5RunReport(Array.from({ length: 2000 }, (_, i) => ((i * 7919) % 9000) - 3000))
  it.each([
    ['a whole report', LONG],
    ['a report cut inside its deals', cutAt(LONG, 0.7)],
  ])('answers for %s what the check in one piece answers, and gives the page a turn at each spent slice', async (_name, text) => {
    const report = parseMt5Report(text)
    let asks = 0
    let turns = 0
    const slices = { due: () => ++asks % 100 === 0, pause: async () => void (turns += 1) }
    const sliced = await checkWholeClosedInSlices(closesDocument(text), report, '</html>', slices)
    expect(sliced).toEqual(checkWholeClosed(closesDocument(text), report, '</html>'))
    // an ask for each deal read, and a turn for each hundred
    expect(asks).toBeGreaterThanOrEqual(2 * report.deals.length)
    expect(turns).toBe(Math.floor(asks / 100))
  })
})

describe('wholeReportErrors under every reading of the terminal', () => {
  it.each<[string, string]>([
    ['a Close By pair counted as two trades', runReport(CLOSE_BY, 28, 3)],
    ['a Close By pair counted as one trade', runReport(CLOSE_BY, 28, 2)],
    ['a credit that counts in the balance', runReport([FUNDING, ...TRADE, { type: 'credit', dir: '', profit: 100 }, ...TRADE], 47.2, 2)],
    ['a credit that leaves the balance as it was', runReport([FUNDING, ...TRADE, { type: 'credit', dir: '', profit: 100, kept: false }, ...TRADE], 47.2, 2)],
    ['a charge counted in the net profit', runReport([FUNDING, ...TRADE, { type: 'charge', dir: '', profit: -5 }], 18.6, 1)],
    ['a deposit and a withdrawal during the run', runReport([FUNDING, ...TRADE, { type: 'balance', dir: '', profit: 500 }, ...TRADE, { type: 'balance', dir: '', profit: -200 }], 47.2, 2)],
    [
      'in/out deals counted as the trades they close',
      runReport([FUNDING, { type: 'buy', dir: 'in' }, { type: 'sell', dir: 'in/out', profit: 30 }, { type: 'buy', dir: 'in/out', profit: -10 }, { type: 'sell', dir: 'out', profit: 5 }], 25, 3),
    ],
    ['a last row that opens a position and prints no balance', runReport([FUNDING, ...TRADE, { type: 'buy', dir: 'in', blank: true }], 23.6, 1)],
  ])('finds nothing wrong in a report with %s', (_name, text) => {
    expect(mt5Errors(text)).toEqual([])
  })

  it.each<[string, string, RegExp]>([
    ['a Close By pair and one trade more', runReport(CLOSE_BY, 28, 4), /закрытых сделок 3, а Total Trades 4/],
    ['fewer trades than its Close By pair allows', runReport(CLOSE_BY, 28, 1), /закрытых сделок 3, а Total Trades 1/],
    ['only its first deposit in its last balance', runReport([FUNDING, ...TRADE, { type: 'balance', dir: '', profit: 500, kept: false }, ...TRADE], 47.2, 2), /последний баланс 1047\.20, а депозит с прибылью 1547\.20/],
    ['text after an inner end of its document', MT5.replace('</body></html>', '</body></html>\n<html><body><table><tr><td>2024.01.30</td></tr>'), /нет закрывающего тега/],
  ])('refuses a report with %s', (_name, text, error) => {
    expect(mt5Errors(text).join('\n')).toMatch(error)
  })
})
