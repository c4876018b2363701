// The Results labels of a MetaTrader 5 report and how their values are stored.
import { parseReportInteger, parseReportNumber } from './reportNumbers'
import type { ReportStats } from './reportRecords'

export type PairKind = 'pct_in_paren' | 'val_in_paren' | 'count_in_paren'

export interface ResultLabel {
  label: string
  key: string
  integer: boolean
  pairKind: PairKind | null
  pairKey: string | null
}

function entry(label: string, key: string, integer = false, pairKind: PairKind | null = null, pairKey: string | null = null): ResultLabel {
  return { label, key, integer, pairKind, pairKey }
}

export const mt5ResultLabels: ResultLabel[] = [
  entry('Total Net Profit', 'total_net_profit'),
  entry('Gross Profit', 'gross_profit'),
  entry('Gross Loss', 'gross_loss'),
  entry('Profit Factor', 'profit_factor'),
  entry('Expected Payoff', 'expected_payoff'),
  entry('Recovery Factor', 'recovery_factor'),
  entry('Sharpe Ratio', 'sharpe_ratio'),
  entry('Z-Score', 'z_score', false, 'pct_in_paren', 'z_probability'),
  entry('AHPR', 'ahpr', false, 'pct_in_paren', 'ahpr_pct'),
  entry('GHPR', 'ghpr', false, 'pct_in_paren', 'ghpr_pct'),
  entry('LR Correlation', 'lr_correlation'),
  entry('LR Standard Error', 'lr_std_error'),
  entry('Margin Level', 'margin_level'),
  entry('History Quality', 'history_quality', true),
  entry('Bars', 'bars', true),
  entry('Ticks', 'ticks', true),
  entry('Symbols', 'symbols_count', true),
  entry('Initial Deposit', 'initial_deposit'),
  entry('OnTester result', 'ontester_result'),
  entry('Total Trades', 'total_trades', true),
  entry('Total Deals', 'total_deals', true),
  entry('Profit Trades (% of total)', 'profit_trades', true, 'pct_in_paren', 'profit_trades_pct'),
  entry('Loss Trades (% of total)', 'loss_trades', true, 'pct_in_paren', 'loss_trades_pct'),
  entry('Short Trades (won %)', 'short_trades', true, 'pct_in_paren', 'short_trades_won_pct'),
  entry('Long Trades (won %)', 'long_trades', true, 'pct_in_paren', 'long_trades_won_pct'),
  entry('Largest profit trade', 'largest_profit_trade'),
  entry('Largest loss trade', 'largest_loss_trade'),
  entry('Average profit trade', 'average_profit_trade'),
  entry('Average loss trade', 'average_loss_trade'),
  entry('Maximum consecutive wins ($)', 'max_consecutive_wins', true, 'val_in_paren', 'max_consecutive_wins_profit'),
  entry('Maximum consecutive losses ($)', 'max_consecutive_losses', true, 'val_in_paren', 'max_consecutive_losses_loss'),
  entry('Maximal consecutive profit (count)', 'max_consecutive_profit', false, 'count_in_paren', 'max_consecutive_profit_count'),
  entry('Maximal consecutive loss (count)', 'max_consecutive_loss', false, 'count_in_paren', 'max_consecutive_loss_count'),
  entry('Average consecutive wins', 'avg_consecutive_wins', true),
  entry('Average consecutive losses', 'avg_consecutive_losses', true),
  entry('Balance Drawdown Absolute', 'balance_dd_abs'),
  entry('Balance Drawdown Maximal', 'balance_dd_max', false, 'pct_in_paren', 'balance_dd_max_pct'),
  entry('Balance Drawdown Relative', 'balance_dd_rel_pct', false, 'val_in_paren', 'balance_dd_rel_val'),
  entry('Equity Drawdown Absolute', 'equity_dd_abs'),
  entry('Equity Drawdown Maximal', 'equity_dd_max', false, 'pct_in_paren', 'equity_dd_max_pct'),
  entry('Equity Drawdown Relative', 'equity_dd_rel_pct', false, 'val_in_paren', 'equity_dd_rel_val'),
]

const byLabel = new Map(mt5ResultLabels.map((e) => [e.label, e]))

export function findResultLabel(label: string): ResultLabel | undefined {
  return byLabel.get(label)
}

// Splits "main (paren)" when the text ends with ")" and holds "(" before it.
function splitParen(value: string): { main: string; paren: string | null } {
  const end = value.trimEnd()
  const open = end.indexOf('(')
  if (!end.endsWith(')') || open < 0 || open >= end.length - 1) return { main: value, paren: null }
  return { main: end.slice(0, open).trimEnd(), paren: end.slice(open + 1, end.length - 1) }
}

export function applyResultValue(stats: ReportStats, label: ResultLabel, value: string): void {
  const { main, paren } = splitParen(value)
  stats[label.key] = label.integer ? parseReportInteger(main) : parseReportNumber(main)
  if (label.pairKind && label.pairKey && paren !== null) {
    stats[label.pairKey] = label.pairKind === 'count_in_paren' ? parseReportInteger(paren) : parseReportNumber(paren)
  }
}
