// A portfolio proposal: picked by hand, resolved against the local backtests, and created on the
// user's yes.
import { reportDb } from '../db/reportDb'
import type { PortfolioItemInput } from '../db/dbRecords'
import { open } from '../host/dialog'
import { announce } from '../kit/windowEvents'
import { agentFolderPath, parsedJson, readProposalText } from './agentFolder'
import { NOT_A_PROPOSAL, NOT_JSON, portfolioProposalOf } from './proposalCheck'
import { localReportName, type PortfolioProposal, type ResolvedPortfolioProposal } from './proposalRecords'

const NOTHING_FOUND = 'Нет ни одной позиции, найденной локально.'
const PORTFOLIO_DESCRIPTION = 'Imported from Claude Code'

// The open dialog for one proposal file, starting in the working folder; null when cancelled.
// The file stays where it is.
export async function pickPortfolioProposal(): Promise<PortfolioProposal | null> {
  const defaultPath = await agentFolderPath().catch(() => undefined)
  const picked = await open({
    multiple: false,
    directory: false,
    filters: [{ name: 'Proposal', extensions: ['json'] }],
    ...(defaultPath ? { defaultPath } : {}),
  })
  if (typeof picked !== 'string') return null
  const text = await readProposalText(picked)
  if (text === null) throw new Error(NOT_A_PROPOSAL)
  const parsed = parsedJson(text)
  if (!parsed.ok) throw new Error(NOT_JSON)
  const checked = portfolioProposalOf(parsed.value)
  if (!checked.ok) throw new Error(checked.fault === 'kind' ? NOT_A_PROPOSAL : checked.error)
  return checked.proposal
}

// Each item's backtest looked up in proposal order.
export async function resolvePortfolioProposal(proposal: PortfolioProposal): Promise<ResolvedPortfolioProposal> {
  const resolved: ResolvedPortfolioProposal['resolved'] = []
  const missing: number[] = []
  for (const item of proposal.items) {
    const report = await reportDb.getReport(item.report_id)
    if (!report) {
      missing.push(item.report_id)
      continue
    }
    resolved.push({
      report_id: item.report_id,
      ...(item.label !== undefined ? { label: item.label } : {}),
      localName: localReportName(report, item.report_id),
      multiplier: item.multiplier,
    })
  }
  return { proposal, resolved, missing }
}

function proposedItems(r: ResolvedPortfolioProposal): PortfolioItemInput[] {
  return r.resolved.map((item, i) => ({ reportId: item.report_id, multiplier: item.multiplier, sortOrder: i }))
}

// The portfolio of the items found locally, in their order; answers its id.
export async function applyPortfolioProposal(r: ResolvedPortfolioProposal): Promise<number> {
  if (r.resolved.length === 0) throw new Error(NOTHING_FOUND)
  const id = await reportDb.createPortfolio(r.proposal.name, PORTFOLIO_DESCRIPTION, proposedItems(r))
  announce('lrv-portfolios-changed')
  return id
}
