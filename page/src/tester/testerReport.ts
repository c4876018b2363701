// A finished tester run's report becomes a backtest: read, parsed and stored through the same
// steps as an imported report, with the run's modelling and source "tester".
import { translate } from '../i18n/localeSetup'
import type { ImportSteps } from '../db/dbRecords'
import { formatFixed } from '../kit/figureFormat'
import { parseMt5Report } from '../reports/mt5Report'
import type { ParsedReport } from '../reports/reportRecords'
import { checkWhole } from '../reports/wholeReport'
import { errorText } from '../kit/errorText'
import { computeListStats } from '../stats/listStats'
import { listFiguresText } from '../stats/listStatsInSlices'
import { pairDeals } from '../stats/pairing'

export interface TesterReportSteps extends Omit<ImportSteps, 'readParts'> {
  // the report's whole text
  readFile(path: string): Promise<string>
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

// The report's own trade count and profit; where the report has no summary rows, the figures
// computed from its trades, as the list shows them. A trade is an opening and a closing deal, so
// the deals are no count of it.
export function reportSavedText(report: ParsedReport): string {
  let profit = report.stats.total_net_profit
  let trades = report.stats.total_trades
  if (typeof profit !== 'number' || typeof trades !== 'number') {
    const computed = computeListStats(pairDeals(report.deals), report.meta.deposit ?? 0)
    if (typeof profit !== 'number') profit = computed.pl
    if (typeof trades !== 'number') trades = computed.trades
  }
  return translate('status.reportSaved', {
    expert: report.meta.expert ?? '?',
    symbol: report.meta.symbol ?? '?',
    n: typeof trades === 'number' ? trades : '?',
    profit: typeof profit === 'number' ? formatFixed(profit, 2) : '?',
  })
}

// How many reads in a row may find a live terminal's unreadable report unchanged before its error
// stands (a terminal left open after a damaged report).
export const UNCHANGED_READS_WHILE_RUNNING = 15

const readWhole = (text: string) => checkWhole(text, parseMt5Report(text))

// A report that does not parse, or does not prove itself whole, is read again after each pause
// while the terminal lives (it may still be writing it, or have paused halfway); its error stands
// once the terminal is gone, or once the file has stayed the same for UNCHANGED_READS_WHILE_RUNNING
// reads.
export async function storeTesterReport(path: string, steps: TesterReportSteps): Promise<void> {
  steps.setStatus(translate('status.parsingReport'))
  try {
    let text = await steps.readFile(path)
    let parsed = readWhole(text)
    let unchanged = 0
    while (!parsed.ok && unchanged < UNCHANGED_READS_WHILE_RUNNING && (await steps.terminalRunning())) {
      if (!(await steps.retryPause())) return
      const next = await steps.readFile(path)
      if (next === text) {
        unchanged += 1
        continue
      }
      unchanged = 0
      text = next
      parsed = readWhole(text)
    }
    if (!parsed.ok) {
      steps.setStatus(translate('status.parserWarn', { errors: parsed.errors.join('; ') }))
      return
    }
    const listStats = await listFiguresText(parsed.deals, parsed.meta.deposit)
    await steps.insertReport(parsed, { rawPath: path, model: steps.model(), source: 'tester', listStats })
    steps.setStatus(reportSavedText(parsed))
    await steps.afterSaved()
  } catch (error) {
    steps.setStatus(translate('status.reportSaveError', { e: errorText(error) }))
  }
}
