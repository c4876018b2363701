import { afterEach, describe, expect, it, vi } from 'vitest'

const work = vi.hoisted(() => ({ orderRows: 0, most: 0 }))

// the order rows read, counted between two pauses
vi.mock('../../src/reports/mt4Orders', async (original) => {
  const actual = await original<typeof import('../../src/reports/mt4Orders')>()
  return {
    ...actual,
    readMt4OrderRow: (...args: Parameters<typeof actual.readMt4OrderRow>) => {
      work.orderRows += 1
      return actual.readMt4OrderRow(...args)
    },
  }
})

import { MAX_ASKS_A_SLICE } from '../../src/kit/workSlices'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { parseReportTextInSlices } from '../../src/reports/reportRead'
import { largeMt4Report, largeMt4TerminalReport } from '../fixtures/largeMt4Report'
import { readFixture } from '../fixtures/readFixture'

// Pauses that note the most order rows read between two of them, and the longest text the page's
// HTML parser was given.
function watched() {
  work.orderRows = 0
  work.most = 0
  const parse = vi.spyOn(DOMParser.prototype, 'parseFromString')
  const pause = async () => {
    work.most = Math.max(work.most, work.orderRows)
    work.orderRows = 0
  }
  const longestParsed = () => Math.max(0, ...parse.mock.calls.map(([text]) => String(text).length))
  return { pause, longestParsed, parsed: () => parse.mock.calls.length }
}

afterEach(() => {
  vi.restoreAllMocks()
})

describe('a MetaTrader 4 report read in slices', () => {
  it.each(['mt4-en.html', 'mt4-close-at-stop-en.html', 'mt4-swap-en.html', 'mt4-ru-1251.html', 'mt4-ru-utf16le.html', 'mt4-ru-utf8-labelled-1251.html'])(
    'reads %s as the whole document gives it, its header alone through the HTML parser',
    async (name) => {
      const text = readFixture(name)
      const whole = parseMt4Report(text)
      const { pause, longestParsed } = watched()
      expect(await parseReportTextInSlices(text, pause)).toEqual(whole)
      expect(longestParsed()).toBeLessThanOrEqual(text.indexOf('<table'))
    },
  )

  // The clock stands still, so that no slice ends by time: each ends after the most work it may do.
  it.each([2_000, 20_000])(
    'reads an orders table of %i orders with a bounded number of rows between two turns of the page',
    async (orders) => {
      const text = largeMt4Report(orders)
      const whole = parseMt4Report(text)
      expect(whole.deals.length).toBe(2 * orders)
      const { pause, longestParsed } = watched()
      vi.spyOn(performance, 'now').mockReturnValue(0)
      expect(await parseReportTextInSlices(text, pause)).toEqual(whole)
      await pause()
      expect(work.most).toBeLessThanOrEqual(MAX_ASKS_A_SLICE)
      expect(longestParsed()).toBeLessThan(1000)
    },
    120_000,
  )

  // The terminal's own layouts, its styles in the head and its graph's image among the tables.
  it.each([
    ['one centring block', (t: string) => t],
    ['a centring block a table', (t: string) => t],
    ['upper-case tags', (t: string) => t.replace(/<(\/?)div/g, '<$1DIV').replace(/ style=/g, ' STYLE=')],
    ['blocks in one line', (t: string) => t.replace(/<\/div>\n<div/g, '</div><div')],
    ['a reference in a block', (t: string) => t.replace('<b>Hedgehog</b>', '<b>Hedgehog &amp; Fox&nbsp;</b>')],
    ['an empty styled block', (t: string) => t.replace('<br>', '<div style="font: 10pt Times New Roman"></div><br>')],
  ] as const)('reads a report in the terminal\'s layout with %s, its header without the HTML parser', async (name, change) => {
    const layout = name === 'a centring block a table' ? name : 'one centring block'
    const text = change(largeMt4TerminalReport(200, layout))
    const whole = parseMt4Report(text)
    expect(whole.deals.length).toBe(400)
    expect(whole.meta.expert).toMatch(/^Hedgehog/)
    expect(whole.meta.broker).toBe('Northwind Trading Ltd.')
    const { pause, parsed } = watched()
    expect(await parseReportTextInSlices(text, pause)).toEqual(whole)
    expect(parsed()).toBe(0)
  })

  it.each([
    ['a nested table', (t: string) => t.replace('<td>Initial deposit</td>', '<td>Initial deposit<table><tr><td>x</td></tr></table></td>')],
    ['a header block after the tables', (t: string) => t.replace('</body>', '<div style="font: 16pt Times New Roman">Late</div></body>')],
    ['an unclosed header block', (t: string) => t.replace('</b></div>', '</b>')],

  ])('reads a report with %s as the whole document gives it', async (_name, change) => {
    const text = change(largeMt4Report(50))
    const { pause } = watched()
    expect(await parseReportTextInSlices(text, pause)).toEqual(parseMt4Report(text))
  })

  it.each([
    ['a header block after the tables', (t: string) => t.replace('</body>', '<div style="font: 16pt Times New Roman">Late</div></body>')],
    ['a styled block open across the tables', (t: string) => t.replace('<div align=center>', '<div align=center style="font: 10pt Arial">')],
    ['a styled block inside a table', (t: string) => t.replace('<td>Initial deposit</td>', '<td><div style="font: 16pt Arial">Deep</div>Initial deposit</td>')],
  ])('reads a report in the terminal\'s layout with %s as the whole document gives it', async (_name, change) => {
    const text = change(largeMt4TerminalReport(50))
    const { pause } = watched()
    expect(await parseReportTextInSlices(text, pause)).toEqual(parseMt4Report(text))
  })
})
