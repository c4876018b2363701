// A portfolio read as one account: each item becomes a member with its share of the deposit and
// its trades scaled by the multiplier; the members' trades merge into one list.
import type { ItemFilterKind, PortfolioItemRow, ReportListRow } from '../db/dbRecords'
import { runStepsInSlices, workSlices, type WorkSlices } from '../kit/workSlices'
import { listsCloseOrderSteps } from '../stats/closeOrder'
import { computeListStatsSteps } from '../stats/listStats'
import { pairDealsInSlices } from '../stats/pairingInSlices'
import type { Deal, ListStats, Trade } from '../stats/records'
import { runSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'

export const memberPalette: readonly string[] = Object.freeze([
  '#0ea5e9',
  '#f59e0b',
  '#10b981',
  '#ef4444',
  '#8b5cf6',
  '#ec4899',
  '#14b8a6',
  '#f97316',
  '#84cc16',
  '#6366f1',
])

export interface MemberTrade extends Trade {
  member: string
  // the member's backtest: two backtests may share a name
  reportId: number
}

export interface PortfolioMember {
  reportId: number
  name: string
  color: string
  multiplier: number
  deposit: number
  // the account currency of its backtest, null or missing where the report names none
  currency?: string | null
  trades: MemberTrade[]
}

type MemberReport = Pick<ReportListRow, 'name' | 'expert' | 'deposit'> & Partial<Pick<ReportListRow, 'currency'>>

// A portfolio is one account: the account currencies its members name, in their order, when they
// are more than one, else none. A member whose report names no currency counts as any. Money of
// different currencies is never added; no conversion is made.
export function mixedCurrencies(currencies: Iterable<string | null | undefined>): string[] {
  const named = new Set<string>()
  for (const c of currencies) {
    const code = (c ?? '').trim().toUpperCase()
    if (code !== '') named.add(code)
  }
  return named.size > 1 ? [...named] : []
}

// The one currency of the members' money, null where none is named or where they differ.
export function portfolioCurrency(currencies: Iterable<string | null | undefined>): string | null {
  const list = [...currencies]
  if (mixedCurrencies(list).length > 0) return null
  return list.find((c) => (c ?? '').trim() !== '')?.trim().toUpperCase() ?? null
}

// A stored kind other than the two counts as no filter.
export function filterKindOf(item: Pick<PortfolioItemRow, 'filter_kind'>): ItemFilterKind | null {
  return item.filter_kind === 'comment' || item.filter_kind === 'symbol' ? item.filter_kind : null
}

export function memberName(item: PortfolioItemRow, report: MemberReport | undefined): string {
  const base = report?.name || report?.expert || `#${item.report_id}`
  return filterKindOf(item) ? `${base} · ${item.filter_value || '—'}` : base
}

// The trades of the item's part of its backtest.
export function itemTrades(trades: readonly Trade[], item: PortfolioItemRow): Trade[] {
  return runSteps(itemTradesSteps(trades, item))
}

function itemTaken(item: PortfolioItemRow): (trade: Trade) => boolean {
  const kind = filterKindOf(item)
  if (kind === 'comment') {
    const wanted = item.filter_value ?? ''
    return (t) => (t.commentOpen ?? '') === wanted
  }
  if (kind === 'symbol') return (t) => t.symbol === item.filter_value
  return () => true
}

// A step a trade.
function* itemTradesSteps(trades: readonly Trade[], item: PortfolioItemRow): Generator<void, Trade[], void> {
  const taken = itemTaken(item)
  const kept: Trade[] = []
  for (const t of trades) {
    if (taken(t)) kept.push(t)
    yield
  }
  return kept
}

export function scaledTrade(trade: Trade, multiplier: number, member: string, reportId: number): MemberTrade {
  return {
    ...trade,
    volume: trade.volume * multiplier,
    commission: trade.commission * multiplier,
    swap: trade.swap * multiplier,
    profit: trade.profit * multiplier,
    profitRaw: trade.profitRaw * multiplier,
    member,
    reportId,
  }
}

// How many items of the portfolio refer to each backtest.
export function itemsPerReport(items: readonly PortfolioItemRow[]): Map<number, number> {
  const counts = new Map<number, number>()
  for (const item of items) counts.set(item.report_id, (counts.get(item.report_id) ?? 0) + 1)
  return counts
}

// Items that split one backtest share its deposit; an unfiltered item takes it whole.
export function memberDeposit(item: PortfolioItemRow, report: MemberReport | undefined, sameReport: number): number {
  const divisor = filterKindOf(item) ? Math.max(1, sameReport) : 1
  return ((report?.deposit ?? 0) * item.multiplier) / divisor
}

export function buildMember(
  item: PortfolioItemRow,
  position: number,
  report: MemberReport | undefined,
  trades: readonly Trade[],
  sameReport: number,
): PortfolioMember {
  return runSteps(buildMemberSteps(item, position, report, trades, sameReport))
}

// A step a trade.
function* buildMemberSteps(
  item: PortfolioItemRow,
  position: number,
  report: MemberReport | undefined,
  trades: readonly Trade[],
  sameReport: number,
): Generator<void, PortfolioMember, void> {
  const name = memberName(item, report)
  const scaled: MemberTrade[] = []
  for (const t of yield* itemTradesSteps(trades, item)) {
    scaled.push(scaledTrade(t, item.multiplier, name, item.report_id))
    yield
  }
  return {
    reportId: item.report_id,
    name,
    color: memberPalette[position % memberPalette.length],
    multiplier: item.multiplier,
    deposit: memberDeposit(item, report, sameReport),
    currency: report?.currency ?? null,
    trades: scaled,
  }
}

export interface MemberLoad {
  members: PortfolioMember[]
  // false when the deals of some item could not be read: the members are not the whole portfolio
  complete: boolean
}

export type ReadTrades = (reportId: number) => Promise<Trade[]>

// A backtest's deals read and paired in slices, so a long backtest never holds the page.
export function readTradesInSlices(getDeals: (reportId: number) => Promise<Deal[]>): ReadTrades {
  return (reportId) => getDeals(reportId).then((deals) => pairDealsInSlices(deals, workSlices()))
}

// As readTradesInSlices, each backtest read once, however many items refer to it.
export function readOncePerReport(getDeals: (reportId: number) => Promise<Deal[]>): ReadTrades {
  const read = new Map<number, Promise<Trade[]>>()
  const readTrades = readTradesInSlices(getDeals)
  return (reportId) => {
    let trades = read.get(reportId)
    if (!trades) {
      trades = readTrades(reportId)
      read.set(reportId, trades)
    }
    return trades
  }
}

// The items in their order; an item whose deals cannot be read is left out, and the colours of
// the ones after it keep their positions. The backtests are all asked for at once, so that their
// reads overlap; each member is built in slices.
export async function loadMembers(
  items: readonly PortfolioItemRow[],
  reports: ReadonlyMap<number, MemberReport>,
  readTrades: ReadTrades,
  slices: WorkSlices = workSlices(),
): Promise<MemberLoad> {
  const sameReport = itemsPerReport(items)
  const reads = items.map((item) =>
    readTrades(item.report_id).then(
      (trades) => trades,
      () => null,
    ),
  )
  const members: PortfolioMember[] = []
  let complete = true
  for (const [position, item] of items.entries()) {
    const trades = await reads[position]
    if (trades === null) {
      complete = false
      continue
    }
    const report = reports.get(item.report_id)
    members.push(await runStepsInSlices(buildMemberSteps(item, position, report, trades, sameReport.get(item.report_id) ?? 1), slices))
  }
  return { members, complete }
}

export function membersDeposit(members: readonly PortfolioMember[]): number {
  return members.reduce((sum, m) => sum + m.deposit, 0)
}

// All members' trades in one close order (`listsCloseOrderSteps`): members of one backtest keep
// its closing deals' order, members of different backtests their member order. Tickets become
// 1..n in that order, and so does the closing order.
export function mergedTrades(members: readonly PortfolioMember[]): MemberTrade[] {
  return runSteps(mergedTradesSteps(members))
}

// A step a few trades.
export function* mergedTradesSteps(members: readonly PortfolioMember[]): Generator<void, MemberTrade[], void> {
  const all = members.flatMap((m) => m.trades)
  const order = yield* listsCloseOrderSteps(members.map((m) => ({ backtest: m.reportId, trades: m.trades })))
  const merged: MemberTrade[] = []
  for (const index of order) {
    merged.push({ ...all[index], ticket: merged.length + 1, closeSeq: merged.length + 1 })
    if (stepEnds(merged.length - 1)) yield
  }
  return merged
}

// The list figures of the whole portfolio: every member's trades, the members' deposits; null
// where the members' money is in different currencies.
export function portfolioListFigures(
  members: readonly PortfolioMember[],
  merged: MemberTrade[] = mergedTrades(members),
): ListStats | null {
  if (mixedCurrencies(members.map((m) => m.currency)).length > 0) return null
  return runSteps(computeListStatsSteps(merged, membersDeposit(members)))
}

// As portfolioListFigures, in slices that give the page its turn.
export async function portfolioListFiguresInSlices(
  members: readonly PortfolioMember[],
  slices: WorkSlices,
  merged?: MemberTrade[],
): Promise<ListStats | null> {
  if (mixedCurrencies(members.map((m) => m.currency)).length > 0) return null
  const trades = merged ?? (await runStepsInSlices(mergedTradesSteps(members), slices))
  return runStepsInSlices(computeListStatsSteps(trades, membersDeposit(members)), slices)
}
