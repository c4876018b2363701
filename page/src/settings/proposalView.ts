// The fixed texts of the proposal dialog, made from the pending proposals.
import { shortestDecimalText } from '../kit/figureFormat'
import type { BacktestProposalCheck, BacktestProposalPreview, ProposalType, ResolvedPortfolioProposal } from './proposalRecords'

const PORTFOLIO_TITLE = 'Предложен портфель'
const BACKTEST_TITLE = 'Предложен бэктест'
const MISSING_PREFIX = 'Не найдены локально: '
export const DEALS_PREFIX = 'Сделок в новом бэктесте: '
export const DECLINE = 'Отклонить'
export const CREATE = 'Создать'
export const WORKING = '…'

export function multiplierText(multiplier: number): string {
  return `×${shortestDecimalText(multiplier)}`
}

export function dialogTitle(
  portfolio: ResolvedPortfolioProposal | null,
  backtest: BacktestProposalCheck | null,
  failed: ProposalType | null,
): string {
  if (portfolio) return PORTFOLIO_TITLE
  if (backtest) return BACKTEST_TITLE
  return failed === 'portfolio' ? PORTFOLIO_TITLE : BACKTEST_TITLE
}

export function missingText(missing: readonly number[]): string {
  return MISSING_PREFIX + missing.join(', ')
}

// 'из «source» · фильтр symbol: EURUSD, GBPUSD'
export function sourceText(check: BacktestProposalCheck): string {
  const { kind, keep } = check.proposal.filter
  return `из «${check.sourceName}» · фильтр ${kind}: ${keep.join(', ')}`
}

// The tool's figures as they came; "—" for one that is missing.
export function previewText(p: BacktestProposalPreview): string {
  return (
    ` net ${shortestDecimalText(p.net_profit)} · PF ${shortestDecimalText(p.profit_factor)}` +
    ` · DD% ${shortestDecimalText(p.max_dd_pct)} · Ret/DD ${shortestDecimalText(p.return_dd)}`
  )
}

export function createDisabled(
  busy: boolean,
  portfolio: ResolvedPortfolioProposal | null,
  backtest: BacktestProposalCheck | null,
): boolean {
  if (busy || (!portfolio && !backtest)) return true
  if (portfolio) return portfolio.resolved.length === 0
  return !backtest!.ok
}
