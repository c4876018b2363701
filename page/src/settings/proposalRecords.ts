// The two proposal files that the outside assistant's tool writes into the working folder, and
// what the page makes of them before the user confirms.

export const PORTFOLIO_PROPOSAL_KIND = 'lrv-studio.portfolio-proposal'
export const BACKTEST_PROPOSAL_KIND = 'lrv-studio.backtest-proposal'

export interface PortfolioProposalItem {
  report_id: number
  multiplier: number
  label?: string
}

export interface PortfolioProposal {
  kind: typeof PORTFOLIO_PROPOSAL_KIND
  name: string
  items: PortfolioProposalItem[]
}

// The tool's own figures; a field that was not a finite number is null.
export interface BacktestProposalPreview {
  net_profit: number | null
  profit_factor: number | null
  max_dd_pct: number | null
  return_dd: number | null
}

export interface BacktestProposalFilter {
  // "comment" compares each deal's comment, any other kind its symbol
  kind: string
  keep: string[]
}

export interface BacktestProposal {
  kind: typeof BACKTEST_PROPOSAL_KIND
  name: string
  source_report_id: number
  filter: BacktestProposalFilter
  preview?: BacktestProposalPreview
}

export interface ResolvedPortfolioItem {
  report_id: number
  label?: string
  localName: string
  multiplier: number
}

export interface ResolvedPortfolioProposal {
  proposal: PortfolioProposal
  // the items whose backtest exists, in proposal order
  resolved: ResolvedPortfolioItem[]
  // the ids of the others, in proposal order
  missing: number[]
}

export interface BacktestProposalCheck {
  proposal: BacktestProposal
  sourceName: string
  // kept deals other than balance deals
  keptDealCount: number
  ok: boolean
  error?: string
}

export type ProposalType = 'portfolio' | 'backtest'

// A proposal of the right kind that fails the check comes with the check's error instead of data.
export type ProposalEvent =
  | { type: 'portfolio'; data: PortfolioProposal }
  | { type: 'backtest'; data: BacktestProposal }
  | { type: ProposalType; error: string }

// The backtest's name, else its expert, else "#" and the id.
export function localReportName(report: { name: string | null; expert: string | null } | null, id: number): string {
  return report?.name || report?.expert || `#${id}`
}
