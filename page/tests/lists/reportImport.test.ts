import { describe, expect, it } from 'vitest'
import type { InsertReportOptions } from '../../src/db/dbRecords'
import { importReports } from '../../src/lists/reportImport'
import { onePart } from '../../src/reports/rowsInParts'
import type { ParsedReport } from '../../src/reports/reportRecords'
import { readFixture } from '../fixtures/readFixture'
import { cutAt, mt4RunReport, mt5RunReport } from '../fixtures/runReports'

const MT5 = mt5RunReport([1200, -450, 300, 80, -20, 640])

async function importFiles(files: Record<string, string>) {
  const stored: Array<{ report: ParsedReport; options: InsertReportOptions }> = []
  const outcome = await importReports(Object.keys(files), {
    readParts: (path) => onePart(files[path]!),
    insertReport: async (report, options) => {
      stored.push({ report, options })
      return stored.length
    },
  })
  return { outcome: outcome!, stored }
}

describe('importReports', () => {
  it('refuses a cut report with the reader\'s own error and stores only the whole ones', async () => {
    const { outcome, stored } = await importFiles({
      '/r/whole.html': MT5,
      '/r/cut.html': cutAt(MT5, 0.8),
      '/r/cut4.htm': cutAt(mt4RunReport([1250, -830, 402, 77]), 0.8),
      '/r/cent.htm': mt4RunReport([1250, -830, 401], 822),
      '/r/fixture.html': readFixture('mt5-en.html'),
    })
    expect(outcome.ok).toBe(3)
    expect(outcome.failures).toHaveLength(2)
    expect(outcome.failures[0]).toMatch(/^cut\.html: Отчёт неполный: нет закрывающего тега <\/html>/)
    expect(outcome.failures[1]).toMatch(/^cut4\.htm: MT4: report is incomplete: no closing <\/html> tag/)
    expect(stored.map((s) => s.options.name)).toEqual(['whole', 'cent', 'fixture'])
  })

  it('refuses a closed report whose deals fall short of its own summary', async () => {
    const lost = MT5.replace(/<tr>(?:(?!<tr>)[\s\S])*?<\/tr>\n<\/table>/, '</table>')
    const { outcome, stored } = await importFiles({ '/r/lost.html': lost })
    expect(stored).toEqual([])
    expect(outcome.failures[0]).toContain('Отчёт неполный: закрытых сделок 5, а Total Trades 6')
  })

  it('refuses a report with one close changed, every balance as printed, naming the deal that breaks its balance', async () => {
    const changed = MT5.replace('<td>-4.50</td><td>10004.70</td>', '<td>-4.45</td><td>10004.70</td>')
    expect(changed).not.toBe(MT5)
    const { outcome, stored } = await importFiles({ '/r/changed.html': changed, '/r/whole.html': MT5 })
    expect(stored.map((s) => s.options.name)).toEqual(['whole'])
    expect(outcome.failures).toEqual(['changed.html: Отчёт неполный: последний баланс 10004.70 (#5), а депозит с прибылью 10004.75'])
  })
})
