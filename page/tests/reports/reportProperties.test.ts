import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { parseReportTextInSlices } from '../../src/reports/reportRead'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { parseMt5Report, parseMt5ReportInSlices } from '../../src/reports/mt5Report'
import type { ParsedReport } from '../../src/reports/reportRecords'
import { readFixture } from '../fixtures/readFixture'

const NESTING = 'tables nested deeper than 64 levels'
const MT5_ERRORS = ['Не найдено таблиц отчёта', 'Settings не распознаны', 'Таблица Deals пуста или не найдена', NESTING]
const MT4_ERRORS = ['MT4: deals table not found or empty', 'MT4: initial deposit not found', `MT4: ${NESTING}`]

const fixtures = ['mt5-en.html', 'mt4-en.html', 'mt4-ru-1251.html', 'mt4-swap-en.html'].map(readFixture)

// Words a tester writes into its reports, and the values beside them.
const word = fc.constantFrom(
  'Deals', 'Orders', 'Settings', 'Results', 'Expert:', 'Symbol:', 'Period:', 'Initial Deposit:', 'Inputs:',
  'Time', 'Deal', 'Type', 'Direction', 'Volume', 'Price', 'Order', 'Commission', 'Swap', 'Profit', 'Balance',
  'Comment', 'in', 'out', 'in/out', 'buy', 'sell', 'balance', 'EURUSD', 'H1 (2024.01.01 - 2024.12.31)',
  '2024.01.02 08:00:00', '2024.13.45 99:99', '10 000.00', '-12.5', '1e308', 'NaN', '0.10 / 0.10', '&nbsp;', '&#0;',
  'Эксперт:', 'Сделки', 'Прибыль',
)
const cell = fc.oneof({ weight: 4, arbitrary: word }, fc.string({ maxLength: 12 }), fc.string({ unit: 'binary', maxLength: 6 }))
const tag = fc.constantFrom('<td>', '</td>', '<tr>', '</tr>', '<table>', '</table>', '<th>', '<b>', '<td colspan="3">', '<!--', '<', '>')
const row = fc.array(cell, { maxLength: 14 }).map((cells) => `<tr>${cells.map((c) => `<td>${c}</td>`).join('')}</tr>`)
// A table of rows with stray tags here and there, as a damaged or a hand-made report has them.
const reportLike = fc
  .array(fc.oneof({ weight: 5, arbitrary: row }, tag), { maxLength: 40 })
  .map((parts) => `<html><body><table>${parts.join('\n')}</table></body></html>`)
// A real report cut short, or with a snippet put in at some place.
const damagedFixture = fc
  .tuple(fc.constantFrom(...fixtures), fc.double({ min: 0, max: 1, noNaN: true }), fc.oneof(fc.constant(''), tag, cell))
  .map(([text, at, snippet]) => {
    const cut = Math.floor(text.length * at)
    return snippet === '' ? text.slice(0, cut) : text.slice(0, cut) + snippet + text.slice(cut)
  })
const anyText = fc.oneof(fc.string({ unit: 'binary', maxLength: 400 }), reportLike, damagedFixture)

// A report, ok exactly when it names no error, each error one of the reader's own.
function isReaderAnswer(report: ParsedReport, known: string[]): boolean {
  const ownErrors = report.errors.every((e) => known.includes(e) || /^(MT4: )?DOMParser: /.test(e))
  const dealsRead = report.deals.every((d) => Number.isFinite(d.timeMs) && typeof d.type === 'string')
  return report.ok === (report.errors.length === 0) && ownErrors && dealsRead
}

const runs = { seed: 5620, numRuns: 150 }

describe('report readers on any text', () => {
  it('parseMt5Report answers a report or its own errors', () => {
    fc.assert(fc.property(anyText, (text) => isReaderAnswer(parseMt5Report(text), MT5_ERRORS)), runs)
  })

  it('parseMt4Report answers a report or its own errors', () => {
    fc.assert(fc.property(anyText, (text) => isReaderAnswer(parseMt4Report(text), MT4_ERRORS)), runs)
  })

  it('reads in slices what it reads in one go, within a bounded number of slices', async () => {
    await fc.assert(
      fc.asyncProperty(anyText, async (text) => {
        let pauses = 0
        let now = 0
        // Each look at the clock is a slice's worth later: every slice ends after one read.
        const sliced = await parseMt5ReportInSlices(text, async () => void pauses++, () => (now += 100))
        expect(sliced).toEqual(parseMt5Report(text))
        return pauses <= text.length
      }),
      { ...runs, timeout: 5000 },
    )
  })

  it('the import reads any text without throwing', async () => {
    await fc.assert(
      fc.asyncProperty(anyText, async (text) => {
        const report = await parseReportTextInSlices(text, async () => {})
        return isReaderAnswer(report, [...MT5_ERRORS, ...MT4_ERRORS])
      }),
      { ...runs, timeout: 5000 },
    )
  })
})
