// The one check of a proposal file's content, used by the watcher and by the manual pick: only a
// proposal that passes it is shown, and what passes is a clean copy holding only the known fields.
import {
  BACKTEST_PROPOSAL_KIND,
  PORTFOLIO_PROPOSAL_KIND,
  type BacktestProposal,
  type BacktestProposalPreview,
  type PortfolioProposal,
  type PortfolioProposalItem,
} from './proposalRecords'

const MAX_PROPOSAL_NAME = 200
const MAX_PROPOSAL_ITEMS = 100
const MAX_MULTIPLIER = 1000

// "kind": another kind, or no items list; "empty": an items list without items; "invalid": any other fault.
export type ProposalFault = 'kind' | 'empty' | 'invalid'

export type Checked<T> = { ok: true; proposal: T } | { ok: false; fault: ProposalFault }

type Fields = Record<string, unknown>

function isRecord(v: unknown): v is Fields {
  return typeof v === 'object' && v !== null && !Array.isArray(v)
}

function absent(v: unknown): boolean {
  return v === undefined || v === null
}

function positiveId(v: unknown): v is number {
  return typeof v === 'number' && Number.isSafeInteger(v) && v > 0
}

// Trimmed, not empty, at most 200 characters; null otherwise.
function nameOf(v: unknown): string | null {
  if (typeof v !== 'string') return null
  const name = v.trim()
  return name !== '' && name.length <= MAX_PROPOSAL_NAME ? name : null
}

function itemOf(v: unknown): PortfolioProposalItem | null {
  if (!isRecord(v) || !positiveId(v.report_id)) return null
  const m = v.multiplier
  if (typeof m !== 'number' || !Number.isFinite(m) || m <= 0 || m > MAX_MULTIPLIER) return null
  if (!absent(v.label) && typeof v.label !== 'string') return null
  const item: PortfolioProposalItem = { report_id: v.report_id, multiplier: m }
  if (typeof v.label === 'string') item.label = v.label
  return item
}

export function portfolioProposalOf(value: unknown): Checked<PortfolioProposal> {
  if (!isRecord(value) || value.kind !== PORTFOLIO_PROPOSAL_KIND || !Array.isArray(value.items))
    return { ok: false, fault: 'kind' }
  if (value.items.length === 0) return { ok: false, fault: 'empty' }
  const name = nameOf(value.name)
  if (name === null || value.items.length > MAX_PROPOSAL_ITEMS) return { ok: false, fault: 'invalid' }
  const items: PortfolioProposalItem[] = []
  for (const entry of value.items) {
    const item = itemOf(entry)
    if (!item) return { ok: false, fault: 'invalid' }
    items.push(item)
  }
  return { ok: true, proposal: { kind: PORTFOLIO_PROPOSAL_KIND, name, items } }
}

function figure(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null
}

export function backtestProposalOf(value: unknown): Checked<BacktestProposal> {
  if (!isRecord(value) || value.kind !== BACKTEST_PROPOSAL_KIND) return { ok: false, fault: 'kind' }
  const name = nameOf(value.name)
  const filter = value.filter
  if (name === null || !positiveId(value.source_report_id) || !isRecord(filter)) return { ok: false, fault: 'invalid' }
  const keep = filter.keep
  if (typeof filter.kind !== 'string' || !Array.isArray(keep) || keep.length === 0) return { ok: false, fault: 'invalid' }
  if (!keep.every((k): k is string => typeof k === 'string')) return { ok: false, fault: 'invalid' }
  if (!absent(value.preview) && !isRecord(value.preview)) return { ok: false, fault: 'invalid' }
  const proposal: BacktestProposal = {
    kind: BACKTEST_PROPOSAL_KIND,
    name,
    source_report_id: value.source_report_id,
    filter: { kind: filter.kind, keep: [...keep] },
  }
  if (isRecord(value.preview)) {
    const p = value.preview
    const preview: BacktestProposalPreview = {
      net_profit: figure(p.net_profit),
      profit_factor: figure(p.profit_factor),
      max_dd_pct: figure(p.max_dd_pct),
      return_dd: figure(p.return_dd),
    }
    proposal.preview = preview
  }
  return { ok: true, proposal }
}
