// The fixed texts of the proposal dialog, made from the pending proposals.
import type { BacktestProposalCheck, BacktestProposalPreview, ProposalType, ResolvedPortfolioProposal } from './proposalRecords'

export const PORTFOLIO_TITLE = 'Предложен портфель'
export const BACKTEST_TITLE = 'Предложен бэктест'
export const MISSING_PREFIX = 'Не найдены локально: '
export const DEALS_PREFIX = 'Сделок в новом бэктесте: '
export const DECLINE = 'Отклонить'
export const CREATE = 'Создать'
export const WORKING = '…'

// A figure of the tool as it came; "—" for a missing one.
export function proposalNumber(v: number | null | undefined): string {
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : '—'
}

export function multiplierText(multiplier: number): string {
  return `×${proposalNumber(multiplier)}`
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

export function previewText(p: BacktestProposalPreview): string {
  return (
    ` net ${proposalNumber(p.net_profit)} · PF ${proposalNumber(p.profit_factor)}` +
    ` · DD% ${proposalNumber(p.max_dd_pct)} · Ret/DD ${proposalNumber(p.return_dd)}`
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
