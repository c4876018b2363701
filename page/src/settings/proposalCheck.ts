// The one check of a proposal file's content, used by the watcher and by the manual pick. What
// passes is a clean copy holding only the known fields; a proposal of the right kind that does not
// pass fails with a text that tells why, and only content of another kind is no proposal at all.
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

export const NOT_JSON = 'Файл не является корректным JSON.'
export const NOT_A_PROPOSAL = 'Это не файл предложения lrv-studio.'
const NO_ITEMS = 'В предложении нет позиций.'
const BAD_NAME = `Имя предложения пустое или длиннее ${MAX_PROPOSAL_NAME} символов.`
const TOO_MANY_ITEMS = `В предложении больше ${MAX_PROPOSAL_ITEMS} позиций.`
const BAD_SOURCE = 'В предложении нет верного source_report_id (целое число больше 0).'
const BAD_FILTER = 'Фильтр предложения должен иметь kind (текст) и keep (список текстов).'
const BAD_PREVIEW = 'Поле preview предложения должно быть объектом.'

function badItem(position: number): string {
  return `Позиция ${position}: нужны report_id (целое число больше 0) и multiplier от 0 до ${MAX_MULTIPLIER}.`
}

// "kind": another kind; "invalid": a proposal of the right kind with a fault, told by `error`.
export type Checked<T> = { ok: true; proposal: T } | { ok: false; fault: 'kind' } | { ok: false; fault: 'invalid'; error: string }

function invalid(error: string): { ok: false; fault: 'invalid'; error: string } {
  return { ok: false, fault: 'invalid', error }
}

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
  // 0 leaves a member out: the optimizer's weights give it
  if (typeof m !== 'number' || !Number.isFinite(m) || m < 0 || m > MAX_MULTIPLIER) return null
  if (!absent(v.label) && typeof v.label !== 'string') return null
  const item: PortfolioProposalItem = { report_id: v.report_id, multiplier: m }
  if (typeof v.label === 'string') item.label = v.label
  return item
}

export function portfolioProposalOf(value: unknown): Checked<PortfolioProposal> {
  if (!isRecord(value) || value.kind !== PORTFOLIO_PROPOSAL_KIND) return { ok: false, fault: 'kind' }
  if (!Array.isArray(value.items)) return invalid(NOT_A_PROPOSAL)
  if (value.items.length === 0) return invalid(NO_ITEMS)
  const name = nameOf(value.name)
  if (name === null) return invalid(BAD_NAME)
  if (value.items.length > MAX_PROPOSAL_ITEMS) return invalid(TOO_MANY_ITEMS)
  const items: PortfolioProposalItem[] = []
  for (const [i, entry] of value.items.entries()) {
    const item = itemOf(entry)
    if (!item) return invalid(badItem(i + 1))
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
  if (name === null) return invalid(BAD_NAME)
  if (!positiveId(value.source_report_id)) return invalid(BAD_SOURCE)
  const filter = value.filter
  // an empty keep list passes: its check finds no deal left
  if (!isRecord(filter) || typeof filter.kind !== 'string' || !Array.isArray(filter.keep)) return invalid(BAD_FILTER)
  const keep = filter.keep
  if (!keep.every((k): k is string => typeof k === 'string')) return invalid(BAD_FILTER)
  if (!absent(value.preview) && !isRecord(value.preview)) return invalid(BAD_PREVIEW)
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
