// A finished tester run's report becomes a backtest: read in parts, parsed, checked and measured
// in slices, and stored through the same steps as an imported report, with the run's modelling and
// source "tester".
import { translate } from '../i18n/localeSetup'
import type { ImportSteps } from '../db/dbRecords'
import { formatFixed } from '../kit/figureFormat'
import { workSlices } from '../kit/workSlices'
import { yieldToUi } from '../kit/yieldToUi'
import { partsAfter, type ReadReportPart, type ReportPart } from '../reports/reportFile'
import { readWholeReport } from '../reports/reportRead'
import type { ParsedReport } from '../reports/reportRecords'
import { errorText } from '../kit/errorText'
import { listStatsInSlices } from '../stats/listStatsInSlices'
import type { ListStats } from '../stats/records'

export interface TesterReportSteps extends Omit<ImportSteps, 'readParts'> {
  // one part of the report's text, from byte `offset` on
  readPart: ReadReportPart
  // whether the terminal still runs (and may still be writing the report)
  terminalRunning(): Promise<boolean>
  // the pause before a report that did not parse is read once more; false when the view went
  retryPause(): Promise<boolean>
  // the modelling chosen in the form now
  model(): number
  // the lists reload after a stored report
  afterSaved(): Promise<void>
  setStatus(text: string): void
}

// The report's own trade count and profit; where the report has no summary rows, the list figures
// measured from its trades. A trade is an opening and a closing deal, so the deals are no count of it.
export function reportSavedText(report: ParsedReport, figures: Pick<ListStats, 'pl' | 'trades'>): string {
  const profit = typeof report.stats.total_net_profit === 'number' ? report.stats.total_net_profit : figures.pl
  const trades = typeof report.stats.total_trades === 'number' ? report.stats.total_trades : figures.trades
  return translate('status.reportSaved', {
    expert: report.meta.expert ?? '?',
    symbol: report.meta.symbol ?? '?',
    n: trades,
    profit: formatFixed(profit, 2),
  })
}

// How many reads in a row may find a live terminal's unreadable report unchanged before its error
// stands (a terminal left open after a damaged report).
export const UNCHANGED_READS_WHILE_RUNNING = 15

// What a read of the file saw, to tell on the next read whether the file changed: its size, its
// first part, and its last part with the offset that part began at.
interface FileMark {
  size: number
  first: string
  lastAt: number
  last: string
}

// A read through: the report and what the read saw of the file, or the failure of the read.
type Outcome = { parsed: ParsedReport; mark: FileMark } | { failed: unknown }

// A file whose size and first part are those of the read before is unchanged when its last part
// is too: a terminal writes its report from the start on, so a report it is still writing differs
// at its end. Only those two parts are read for it, never the whole text again.
async function sameEnd(path: string, first: ReportPart, mark: FileMark, steps: TesterReportSteps): Promise<boolean> {
  if (first.next >= first.size) return true
  const last = await steps.readPart(path, mark.lastAt).catch(() => null)
  return last !== null && last.next === mark.size && last.text === mark.last
}

async function readReport(path: string, mark: FileMark | null, steps: TesterReportSteps): Promise<Outcome | 'unchanged'> {
  try {
    let first = await steps.readPart(path, 0)
    if (mark && first.size === mark.size && first.text === mark.first) {
      if (await sameEnd(path, first, mark, steps)) return 'unchanged'
      // the core lets the text go with its last part, so the read begins anew
      first = await steps.readPart(path, 0)
    }
    const seen: FileMark = { size: first.size, first: first.text, lastAt: 0, last: first.text }
    const parts = partsAfter(path, first, steps.readPart, (offset, part) => {
      seen.lastAt = offset
      seen.last = part.text
    })
    return { parsed: await readWholeReport(parts, () => yieldToUi()), mark: seen }
  } catch (error) {
    return { failed: error }
  }
}

// A report that does not parse, does not prove itself whole, or cannot be read through (the
// terminal may be rewriting it) is read again after each pause while the terminal lives (it may
// still be writing it, or have paused halfway); its error stands once the terminal is gone, or
// once the file has stayed the same for UNCHANGED_READS_WHILE_RUNNING reads. Answers whether the
// run is over (the report stored, or refused for good; not when the view went first) and the id of
// the stored backtest.
export interface StoreEnd {
  over: boolean
  id: number | null
}

export async function storeTesterReport(path: string, steps: TesterReportSteps): Promise<StoreEnd> {
  steps.setStatus(translate('status.parsingReport'))
  try {
    let read = (await readReport(path, null, steps)) as Outcome
    let unchanged = 0
    while (!('parsed' in read && read.parsed.ok) && unchanged < UNCHANGED_READS_WHILE_RUNNING && (await steps.terminalRunning())) {
      if (!(await steps.retryPause())) return { over: false, id: null }
      const next = await readReport(path, 'parsed' in read ? read.mark : null, steps)
      if (next === 'unchanged') {
        unchanged += 1
        continue
      }
      // a file that cannot be read through again counts as unchanged
      unchanged = 'failed' in next && 'failed' in read ? unchanged + 1 : 0
      read = next
    }
    if ('failed' in read) throw read.failed
    const parsed = read.parsed
    if (!parsed.ok) {
      steps.setStatus(translate('status.parserWarn', { errors: parsed.errors.join('; ') }))
      return { over: true, id: null }
    }
    const figures = await listStatsInSlices(parsed.deals, parsed.meta.deposit ?? 0, workSlices())
    const id = await steps.insertReport(parsed, { rawPath: path, model: steps.model(), source: 'tester', listStats: JSON.stringify(figures) })
    steps.setStatus(reportSavedText(parsed, figures))
    try {
      await steps.afterSaved()
    } catch (error) {
      steps.setStatus(translate('status.reportSaveError', { e: errorText(error) }))
    }
    return { over: true, id }
  } catch (error) {
    steps.setStatus(translate('status.reportSaveError', { e: errorText(error) }))
  }
  return { over: true, id: null }
}
