import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { checkWhole, wholeReportErrors } from '../../src/reports/wholeReport'
import { readFixture } from '../fixtures/readFixture'
import { mt5Page } from '../fixtures/reportHtml'
import { cutAt, mt4RunReport, mt5RunReport, withoutTail } from '../fixtures/runReports'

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
    expect(mt5Errors(moved)).toEqual([expect.stringMatching(/^Отчёт неполный: последний баланс/)])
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
