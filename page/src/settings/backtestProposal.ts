// A backtest proposal: a filtered slice of a local backtest, checked for review and created on the
// user's yes.
import { reportDb } from '../db/reportDb'
import type { StoredReport } from '../db/dbRecords'
import type { ParsedReport } from '../reports/reportRecords'
import { listFiguresText } from '../stats/listStatsInSlices'
import type { Deal } from '../stats/records'
import { announce } from '../kit/windowEvents'
import { localReportName, type BacktestProposal, type BacktestProposalCheck } from './proposalRecords'

const NO_DEALS_LEFT = 'После фильтра не осталось сделок.'
const SOURCE_GONE = 'Исходный бэктест не найден.'

function sourceMissing(id: number): string {
  return `Исходный бэктест #${id} не найден локально.`
}

// Exact comparison; an absent comment is the empty text, an absent symbol "UNKNOWN". Callers keep
// balance deals whatever this says.
function proposalKeepsDeal(deal: Deal, kind: string, keep: ReadonlySet<string>): boolean {
  return kind === 'comment' ? keep.has(deal.comment ?? '') : keep.has(deal.symbol ?? 'UNKNOWN')
}

function isBalance(deal: Deal): boolean {
  return deal.type === 'balance'
}

// The balance deals and the deals the filter keeps, in their order; a set of the kept values, so a
// long keep list costs one pass over it.
function keptDeals(deals: readonly Deal[], proposal: BacktestProposal): Deal[] {
  const { kind, keep } = proposal.filter
  const kept = new Set(keep)
  return deals.filter((d) => isBalance(d) || proposalKeepsDeal(d, kind, kept))
}

function tradingDealCount(deals: readonly Deal[]): number {
  return deals.filter((d) => !isBalance(d)).length
}

// The new backtest as a parsed report: the kept deals renumbered, the run's description from the
// source row; null when no deal but balance deals is left.
function proposedReport(source: StoredReport, deals: readonly Deal[], proposal: BacktestProposal): ParsedReport | null {
  const kept = keptDeals(deals, proposal)
  if (tradingDealCount(kept) === 0) return null
  const { kind, keep } = proposal.filter
  return {
    ok: true,
    errors: [],
    stats: {},
    deals: kept.map((d, seq) => ({
      seq,
      dealId: d.dealId,
      orderId: d.orderId,
      timeMs: d.timeMs,
      symbol: d.symbol,
      type: d.type,
      direction: d.direction,
      volume: d.volume,
      price: d.price,
      commission: d.commission,
      swap: d.swap,
      profit: d.profit,
      balance: d.balance,
      comment: d.comment,
    })),
    meta: {
      platform: source.platform,
      broker: source.broker_server,
      expert: source.expert,
      symbol: kind === 'symbol' ? keep.join(', ') : source.symbol,
      timeframe: source.period,
      dateFrom: source.date_from,
      dateTo: source.date_to,
      deposit: source.deposit,
      currency: source.currency,
      inputs: {},
    },
  }
}

export async function checkBacktestProposal(proposal: BacktestProposal): Promise<BacktestProposalCheck> {
  const id = proposal.source_report_id
  const source = await reportDb.getReport(id)
  if (!source) return { proposal, sourceName: `#${id}`, keptDealCount: 0, ok: false, error: sourceMissing(id) }
  const count = tradingDealCount(keptDeals(await reportDb.getDeals(id), proposal))
  const check: BacktestProposalCheck = { proposal, sourceName: localReportName(source, id), keptDealCount: count, ok: count > 0 }
  if (count === 0) check.error = NO_DEALS_LEFT
  return check
}

// Stores the new backtest with its name in one write, so a failed attempt leaves nothing behind;
// answers its id.
export async function applyBacktestProposal(check: BacktestProposalCheck): Promise<number> {
  const proposal = check.proposal
  const source = await reportDb.getReport(proposal.source_report_id)
  if (!source) throw new Error(SOURCE_GONE)
  const report = proposedReport(source, await reportDb.getDeals(source.id), proposal)
  if (!report) throw new Error(NO_DEALS_LEFT)
  const listStats = await listFiguresText(report.deals, report.meta.deposit)
  const id = await reportDb.insertReport(report, { source: 'optimizer', name: proposal.name, listStats })
  announce('lrv-reports-changed')
  return id
}
