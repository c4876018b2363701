import { describe, expect, it } from 'vitest'
import type { InsertReportOptions } from '../../src/db/dbRecords'
import type { ParsedReport } from '../../src/reports/reportRecords'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { checkWhole } from '../../src/reports/wholeReport'
import { computeListStats } from '../../src/stats/listStats'
import { pairDeals } from '../../src/stats/pairing'
import { reportSavedText, storeTesterReport, UNCHANGED_READS_WHILE_RUNNING, type TesterReportSteps } from '../../src/tester/testerReport'
import { readFixture } from '../fixtures/readFixture'
import { cutAt, mt5RunReport } from '../fixtures/runReports'

const figuresOf = (report: ParsedReport) => computeListStats(pairDeals(report.deals), report.meta.deposit ?? 0)

const REPORT = readFixture('mt5-en.html')

const parserErrors = (text: string) => checkWhole(text, parseMt5Report(text)).errors.join('; ')

// The characters of one part the core hands out, small so that a report comes in several.
const PART = 2048

interface Scripted {
  // the file's text at each read from its start, the last one standing after
  texts: string[]
  // the terminal rewrites the file while its first read is under way, past that read's first part
  rewrittenDuringFirstRead?: boolean
  running?: boolean
  // the terminal runs for this many checks, then is gone
  runningChecks?: number
  pause?: boolean
  insertFails?: string
  reloadFails?: string
}

function stand(script: Scripted) {
  const seen = { reads: 0, charsRead: [] as number[], pauses: 0, checks: 0, stored: [] as Array<{ report: ParsedReport; options: InsertReportOptions }>, statuses: [] as string[], reloads: 0 }
  let text = ''
  const steps: TesterReportSteps = {
    // as the core: a read from the start takes the file's text, later parts come from it and fail
    // once the file has changed since
    readPart: async (path, offset) => {
      expect(path).toBe('/data/lrv_report.html')
      if (offset === 0) {
        text = script.texts[Math.min(seen.reads, script.texts.length - 1)]
        seen.reads += 1
        seen.charsRead.push(0)
      } else if (script.rewrittenDuringFirstRead && seen.reads === 1) {
        throw 'Failed to read the report file'
      }
      const next = Math.min(text.length, offset + PART)
      seen.charsRead[seen.charsRead.length - 1] += next - offset
      return { text: text.slice(offset, next), next, size: text.length }
    },
    insertReport: async (report, options) => {
      if (script.insertFails) throw script.insertFails
      seen.stored.push({ report, options })
      return 12
    },
    terminalRunning: async () => {
      seen.checks += 1
      if (script.runningChecks !== undefined) return seen.checks <= script.runningChecks
      return script.running ?? false
    },
    retryPause: async () => {
      seen.pauses += 1
      return script.pause ?? true
    },
    model: () => 4,
    afterSaved: async () => {
      if (script.reloadFails) throw new Error(script.reloadFails)
      seen.reloads += 1
    },
    setStatus: (text) => seen.statuses.push(text),
  }
  return { steps, seen }
}

describe('storeTesterReport', () => {
  it('stores the report with its path, the modelling of the form and source "tester", then reloads the lists', async () => {
    const { steps, seen } = stand({ texts: [REPORT] })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.stored).toHaveLength(1)
    const { report, options } = seen.stored[0]
    // with the list figures of its deals, so no list measures it again
    const listStats = JSON.stringify(computeListStats(pairDeals(report.deals), report.meta.deposit ?? 0))
    expect(options).toEqual({ rawPath: '/data/lrv_report.html', model: 4, source: 'tester', listStats })
    expect(report.meta.expert).toBe('TrendRider')
    expect(seen.reloads).toBe(1)
    expect(seen.statuses).toEqual([
      'Parsing report…',
      '✅ Test completed — report saved (TrendRider EURUSD, trades 3, profit 18.45). You can close the terminal.',
    ])
  })

  it.each<[string, Scripted, { over: boolean; id: number | null }]>([
    ['stored', { texts: [REPORT] }, { over: true, id: 12 }],
    ['stored, the lists not reloaded', { texts: [REPORT], reloadFails: 'list gone' }, { over: true, id: 12 }],
    ['refused by the parser for good', { texts: ['<html><body>half'] }, { over: true, id: null }],
    ['failed to store', { texts: [REPORT], insertFails: 'database is locked' }, { over: true, id: null }],
    ['left when the view went during a pause', { texts: ['<html><body>half'], running: true, pause: false }, { over: false, id: null }],
  ])('answers whether the run is over and what it stored: %s', async (_case, script, end) => {
    const { steps } = stand(script)
    expect(await storeTesterReport('/data/lrv_report.html', steps)).toEqual(end)
  })

  it('reads a report that does not parse once more after the pause while the terminal still runs', async () => {
    const { steps, seen } = stand({ texts: ['<html><body>half', REPORT], running: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(2)
    expect(seen.pauses).toBe(1)
    expect(seen.stored).toHaveLength(1)
  })

  it('shows the parser errors once a live terminal has left the file unchanged long enough, and stores nothing', async () => {
    const { steps, seen } = stand({ texts: ['<html><body>half'], running: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(1 + UNCHANGED_READS_WHILE_RUNNING)
    expect(seen.stored).toHaveLength(0)
    expect(seen.statuses.at(-1)).toMatch(/^⚠️ Parser: .+/)
  })

  it('keeps reading a report that grows while the terminal writes it, however long that takes', async () => {
    // The tester writes a report for 15 s after its finishing lines: every read finds more of it.
    const pieces = Array.from({ length: 30 }, (_, i) => REPORT.slice(0, Math.floor((REPORT.length * (i + 1)) / 40)))
    const { steps, seen } = stand({ texts: [...pieces, REPORT], running: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(31)
    expect(seen.stored).toHaveLength(1)
    expect(seen.statuses.at(-1)).toMatch(/^✅/)
  })

  it('waits for a report the terminal paused halfway through, then stores it whole', async () => {
    // Half of it reads as a report of its own: 19 of its 40 trades.
    const whole = mt5RunReport(Array.from({ length: 40 }, (_, i) => 500 + i))
    const half = cutAt(whole, 0.5)
    expect(parseMt5Report(half).ok).toBe(true)
    const { steps, seen } = stand({ texts: [half, half, half, half, whole], running: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(5)
    expect(seen.stored).toHaveLength(1)
    expect(seen.stored[0].report.deals).toHaveLength(81)
    expect(seen.statuses.at(-1)).toMatch(/^✅ .*trades 40, profit/)
  })

  it.each([
    ['cut inside its deals', (whole: string) => cutAt(whole, 0.6)],
    ['cut after its last deal, before its closing tags', (whole: string) => whole.slice(0, whole.lastIndexOf('</table>'))],
  ])('stores no report %s that the terminal, left open, never completes, and says so once it is gone', async (_name, cut) => {
    const text = cut(mt5RunReport([700, -300, 450, 120, -80, 990, 15, -400]))
    const { steps, seen } = stand({ texts: [text], runningChecks: 6 })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(7)
    expect(seen.stored).toHaveLength(0)
    expect(seen.statuses.at(-1)).toMatch(/^⚠️ Parser: Отчёт неполный: нет закрывающего тега <\/html>/)
  })

  it('reads once more after the terminal has gone, and then lets the error stand', async () => {
    const { steps, seen } = stand({ texts: ['<html><body>half', '<html><body>half more'], runningChecks: 1 })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(2)
    expect(seen.stored).toHaveLength(0)
    expect(seen.statuses.at(-1)).toBe(`⚠️ Parser: ${parserErrors('<html><body>half more')}`)
  })

  it('shows the parser errors at once when the terminal has ended', async () => {
    const { steps, seen } = stand({ texts: ['<html><body>half'], running: false })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(1)
    expect(seen.pauses).toBe(0)
    expect(seen.statuses.at(-1)).toBe(`⚠️ Parser: ${parserErrors('<html><body>half')}`)
  })

  it('writes nothing more when the view went during the pause', async () => {
    const { steps, seen } = stand({ texts: ['<html><body>half', REPORT], running: true, pause: false })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(1)
    expect(seen.statuses).toEqual(['Parsing report…'])
  })

  it.each([
    [{ insertFails: 'database is locked' }, 'Failed to save report: database is locked'],
    [{ reloadFails: 'list gone' }, 'Failed to save report: list gone'],
  ])('shows a failure of storing or reloading (%j)', async (failure, text) => {
    const { steps, seen } = stand({ texts: [REPORT], ...failure })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.statuses.at(-1)).toBe(text)
  })

  it('counts the trades of the report, not its deals', () => {
    const parsed = parseMt5Report(REPORT)
    expect(parsed.deals.length).toBe(6)
    expect(reportSavedText(parsed, figuresOf(parsed))).toContain('trades 3,')
    const none = { ...parsed, deals: [], stats: { ...parsed.stats, total_trades: 0 } }
    expect(reportSavedText(none, figuresOf(none))).toContain('trades 0,')
  })

  it('names a missing expert or symbol "?" and takes a missing trade count or profit from the list figures', () => {
    const parsed = parseMt5Report(REPORT)
    const bare: ParsedReport = { ...parsed, meta: { ...parsed.meta, expert: null, symbol: null }, stats: {} }
    expect(reportSavedText(bare, figuresOf(bare))).toBe('✅ Test completed — report saved (? ?, trades 3, profit 18.45). You can close the terminal.')
    const countOnly: ParsedReport = { ...parsed, stats: { total_trades: 7 } }
    expect(reportSavedText(countOnly, figuresOf(countOnly))).toContain('trades 7, profit 18.45)')
  })

  it('reads a report the terminal rewrote under its first read once more, and stores it', async () => {
    const whole = mt5RunReport(Array.from({ length: 60 }, (_, i) => 100 + i))
    expect(whole.length).toBeGreaterThan(3 * PART)
    const { steps, seen } = stand({ texts: [whole], running: true, rewrittenDuringFirstRead: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(2)
    expect(seen.stored).toHaveLength(1)
    expect(seen.stored[0].report.deals).toHaveLength(121)
  })

  it('lets a read failure stand once the terminal is gone', async () => {
    const whole = mt5RunReport(Array.from({ length: 60 }, (_, i) => 100 + i))
    const { steps, seen } = stand({ texts: [whole], running: false, rewrittenDuringFirstRead: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(1)
    expect(seen.stored).toHaveLength(0)
    expect(seen.statuses.at(-1)).toBe('Failed to save report: Failed to read the report file')
  })

  it('tells an unchanged file by its first and last parts, never reading the whole text again', async () => {
    const cut = cutAt(mt5RunReport(Array.from({ length: 200 }, (_, i) => 300 - i)), 0.7)
    expect(cut.length).toBeGreaterThan(10 * PART)
    const { steps, seen } = stand({ texts: [cut], running: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.reads).toBe(1 + UNCHANGED_READS_WHILE_RUNNING)
    expect(seen.charsRead[0]).toBe(cut.length)
    expect(Math.max(...seen.charsRead.slice(1))).toBeLessThanOrEqual(2 * PART)
    expect(seen.statuses.at(-1)).toMatch(/^⚠️ Parser: Отчёт неполный/)
  })

  it('reads the whole text again when only its end changed', async () => {
    const whole = mt5RunReport(Array.from({ length: 60 }, (_, i) => 100 + i))
    // the same size and the same start: the terminal wrote the missing end over blanks
    const blanked = whole.slice(0, whole.length - 40) + ' '.repeat(40)
    const { steps, seen } = stand({ texts: [blanked, whole], running: true })
    await storeTesterReport('/data/lrv_report.html', steps)
    expect(seen.stored).toHaveLength(1)
    expect(seen.charsRead.at(-1)).toBe(whole.length)
  })
})
