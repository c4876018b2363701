import { describe, expect, it, vi } from 'vitest'
import { isMt4Report } from '../../src/reports/mt4Detect'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { parseReportTextInSlices } from '../../src/reports/reportRead'
import { parseMt5Report, parseMt5ReportInSlices } from '../../src/reports/mt5Report'
import type { ParsedReport } from '../../src/reports/reportRecords'
import { readFixture } from '../fixtures/readFixture'

// Deterministic pseudo-random text over the whole 16-bit range, NULs and lone surrogates included.
function randomText(seed: number, length: number): string {
  let x = seed
  const codes: number[] = []
  for (let i = 0; i < length; i++) {
    x = (x * 1103515245 + 12345) >>> 0
    codes.push(x >>> 16)
  }
  return String.fromCharCode(...codes)
}

function randomBytesAsLatin1(seed: number, length: number): string {
  return Array.from(randomText(seed, length), (c) => String.fromCharCode(c.charCodeAt(0) & 0xff)).join('')
}

const mt5 = readFixture('mt5-en.html')
const mt4 = readFixture('mt4-en.html')
const nestedTables = (depth: number, open = '<table>') => open.repeat(depth) + '<tr><td>x</td></tr>' + '</table>'.repeat(depth)
const nested = nestedTables(300)
const NESTING = 'tables nested deeper than 64 levels'

const hostile: [string, string][] = [
  ['an empty document', ''],
  ['white space', ' \n\t\u00a0 '],
  ['random text', randomText(7, 4000)],
  ['random bytes', randomBytesAsLatin1(11, 4000)],
  ['markup soup', '<<<>>></td></tr><tr><td><table</'],
  ['an unclosed table', '<table><tr><td>Time<td>Direction<tr><td>2024.01.01 00:00'],
  ['a truncated MetaTrader 5 report', mt5.slice(0, Math.floor(mt5.length * 0.8))],
  ['a truncated MetaTrader 4 report', mt4.slice(0, Math.floor(mt4.length * 0.7))],
  ['a MetaTrader 4 report given to the other parser', mt4],
  ['deeply nested tables', nested],
  ['a JSON text', '{"deals": [1, 2, 3]}'],
]

function wellFormed(report: ParsedReport): void {
  expect(report.ok).toBe(report.errors.length === 0)
  expect(Array.isArray(report.deals)).toBe(true)
  expect(typeof report.meta.inputs).toBe('object')
}

describe('hostile inputs', () => {
  it.each(hostile)('parseMt5Report answers %s with a report', (_name, text) => {
    const report = parseMt5Report(text)
    wellFormed(report)
    for (const error of report.errors) {
      expect(['Не найдено таблиц отчёта', 'Settings не распознаны', 'Таблица Deals пуста или не найдена', NESTING]).toContain(error)
    }
  })

  it.each(hostile)('parseMt4Report answers %s with a report', (_name, text) => {
    const report = parseMt4Report(text)
    wellFormed(report)
    for (const error of report.errors) {
      expect(['MT4: deals table not found or empty', 'MT4: initial deposit not found', `MT4: ${NESTING}`]).toContain(error)
    }
    expect(Object.keys(report.stats)).toHaveLength(20)
  })

  it.each<[string, string, boolean]>([
    ['65 levels', nestedTables(65), true],
    ['65 levels with attributes and upper case', nestedTables(65, '<TABLE border="1">'), true],
    ['100,000 levels', nestedTables(100_000), true],
    ['64 levels', nestedTables(64), false],
    ['many tables side by side', '<table><tr><td>x</td></tr></table>'.repeat(1000), false],
    ['words that only begin like the tag', '<tables>'.repeat(100) + '<tablex>'.repeat(100), false],
  ])('refuses tables nested %s deep before any HTML parser sees them: %s', async (_name, text, refused) => {
    const parse = vi.spyOn(DOMParser.prototype, 'parseFromString')
    try {
      const mt5Errors = parseMt5Report(text).errors
      const mt4Errors = parseMt4Report(text).errors
      const slicedErrors = (await parseMt5ReportInSlices(text, async () => {})).errors
      const importErrors = (await parseReportTextInSlices(text, async () => {})).errors
      expect(
        [mt5Errors, slicedErrors, importErrors].map((e) => e.includes(NESTING)).concat(mt4Errors.includes(`MT4: ${NESTING}`)),
      ).toEqual([refused, refused, refused, refused])
      if (refused) {
        expect([mt5Errors, slicedErrors, importErrors, mt4Errors]).toEqual([[NESTING], [NESTING], [NESTING], [`MT4: ${NESTING}`]])
        expect(parse).not.toHaveBeenCalled()
      }
    } finally {
      parse.mockRestore()
    }
  })

  it.each(hostile)('isMt4Report answers %s', (_name, text) => {
    expect(typeof isMt4Report(text)).toBe('boolean')
  })

  it('reads a truncated deals table up to where it stops', () => {
    const full = parseMt5Report(mt5)
    const cut = mt5.slice(0, mt5.indexOf('2024.01.03 18:00'))
    const report = parseMt5Report(cut)
    expect(report.ok).toBe(true)
    expect(report.deals).toEqual(full.deals.slice(0, 4))
  })

  it('reads a truncated orders table up to the last complete closed order', () => {
    const cut = mt4.slice(0, mt4.indexOf('2024.02.05 10:00'))
    const report = parseMt4Report(cut)
    expect(report.ok).toBe(true)
    expect(report.deals.map((d) => d.orderId)).toEqual([2, 2, 1, 1])
  })

  it('reports a MetaTrader 5 report without settings as unrecognised, keeping its deals', () => {
    const report = parseMt5Report(mt5.replace('<b>Settings</b>', '<b>Einstellungen</b>'))
    expect(report.errors).toEqual(['Settings не распознаны'])
    expect(report.deals).toHaveLength(6)
  })
})
