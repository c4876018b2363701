// A finished tester run's report becomes a backtest: read, parsed and stored through the same
// steps as an imported report, with the run's modelling and source "tester".
import { translate } from '../i18n/localeSetup'
import type { ImportSteps } from '../lists/reportImport'
import { formatFixed } from '../analysis/figureFormat'
import { parseMt5Report } from '../reports/mt5Report'
import type { ParsedReport } from '../reports/reportRecords'
import { errorText } from '../shell/errorText'

export interface TesterReportSteps extends ImportSteps {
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

// The report's own trade count ("?" when it has none): a trade is an opening and a closing deal,
// so the deals are no count of it.
export function reportSavedText(report: ParsedReport): string {
  const profit = report.stats.total_net_profit
  const trades = report.stats.total_trades
  return translate('status.reportSaved', {
    expert: report.meta.expert ?? '?',
    symbol: report.meta.symbol ?? '?',
    n: typeof trades === 'number' ? trades : '?',
    profit: typeof profit === 'number' ? formatFixed(profit, 2) : '?',
  })
}

export async function storeTesterReport(path: string, steps: TesterReportSteps): Promise<void> {
  steps.setStatus(translate('status.parsingReport'))
  try {
    let parsed = parseMt5Report(await steps.readFile(path))
    if (!parsed.ok && (await steps.terminalRunning())) {
      if (!(await steps.retryPause())) return
      parsed = parseMt5Report(await steps.readFile(path))
    }
    if (!parsed.ok) {
      steps.setStatus(translate('status.parserWarn', { errors: parsed.errors.join('; ') }))
      return
    }
    await steps.insertReport(parsed, { rawPath: path, model: steps.model(), source: 'tester' })
    steps.setStatus(reportSavedText(parsed))
    await steps.afterSaved()
  } catch (error) {
    steps.setStatus(translate('status.reportSaveError', { e: errorText(error) }))
  }
}
