// The trades table's rows: running balance, pips and P/L in per cent per trade, sorted and paged.
import { shortestDecimalText } from '../kit/figureFormat'
import { byClose } from '../stats/closeOrder'
import { compareValues } from '../stats/listSort'
import { round2 } from '../stats/rounding'
import type { Trade } from '../stats/records'
import { runSteps, sortSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'

export type Direction = 'both' | 'long' | 'short'

export interface TradeRow {
  idx: number
  ticket: number
  type: string
  symbol: string
  volume: number
  openTimeMs: number
  openPrice: number
  closeTimeMs: number
  closePrice: number
  durationMs: number
  commission: number
  swap: number
  pl: number
  pips: number
  plPct: number
  balance: number
  comment: string
  closeComment: string
}

export type PlMap = ReadonlyMap<number, number>

// A trade's P/L in every analysis view: its rescaled entry when there is one, else its profit.
export function tradePl(trade: Pick<Trade, 'ticket' | 'profit'>, plMap: PlMap): number {
  return plMap.get(trade.ticket) ?? trade.profit
}

// Digits after the point in the shortest text of the number (exponent forms included).
export function decimalPlaces(v: number): number {
  if (!Number.isFinite(v)) return 0
  const text = shortestDecimalText(v)
  const point = text.indexOf('.')
  return point < 0 ? 0 : text.length - point - 1
}

// Per symbol, from the most decimals any of its prices shows: 5 give 0.0001, 3 give 0.01, 1 or 0 give 1.
export function pipSizes(trades: readonly Trade[]): Map<string, number> {
  const most = new Map<string, number>()
  for (const t of trades) noteDecimals(most, t)
  return pipsOf(most)
}

// The most decimals of each symbol's prices so far, with this trade's.
export function noteDecimals(most: Map<string, number>, t: Trade): void {
  const d = Math.max(decimalPlaces(t.openPrice), decimalPlaces(t.closePrice))
  most.set(t.symbol, Math.max(most.get(t.symbol) ?? 0, d))
}

export function pipsOf(most: ReadonlyMap<string, number>): Map<string, number> {
  return new Map([...most].map(([symbol, d]) => [symbol, 1 / 10 ** (Math.max(d, 1) - 1)]))
}

function round1(x: number): number {
  return Math.round(x * 10) / 10 + 0
}

export function inDirection(trades: readonly Trade[], direction: Direction): Trade[] {
  return runSteps(inDirectionSteps(trades, direction))
}

// A step a few trades.
function* inDirectionSteps(trades: readonly Trade[], direction: Direction): Generator<void, Trade[], void> {
  const type = direction === 'long' ? 'buy' : 'sell'
  const kept: Trade[] = []
  let counted = 0
  for (const t of trades) {
    if (direction === 'both' || t.type === type) kept.push(t)
    if (stepEnds(counted++)) yield
  }
  return kept
}

// The working set of a direction in the table's order: by close time, then closing deal, then ticket.
export function workingSet(trades: readonly Trade[], direction: Direction): Trade[] {
  return runSteps(workingSetSteps(trades, direction))
}

export function* workingSetSteps(trades: readonly Trade[], direction: Direction): Generator<void, Trade[], void> {
  const kept = yield* inDirectionSteps(trades, direction)
  return yield* sortSteps(kept, (a, b) => byClose(a, b) || a.ticket - b.ticket)
}

// What the rows are built with: the pip sizes, the P/L and lots rescaled, the running balance.
export interface RowBuild {
  pips: ReadonlyMap<string, number>
  plMap: PlMap
  volMap: PlMap
  balance: number
}

// The row of the trade at 0-based position i of the working set; moves the build's balance on.
export function nextRow(build: RowBuild, t: Trade, i: number): TradeRow {
  const before = build.balance
  const pl = tradePl(t, build.plMap)
  build.balance += pl
  const side = t.type === 'sell' ? -1 : 1
  return {
    idx: i + 1,
    ticket: t.ticket,
    type: t.type,
    symbol: t.symbol,
    volume: build.volMap.get(t.ticket) ?? t.volume,
    openTimeMs: t.openTimeMs,
    openPrice: t.openPrice,
    closeTimeMs: t.closeTimeMs,
    closePrice: t.closePrice,
    durationMs: t.closeTimeMs - t.openTimeMs,
    commission: t.commission,
    swap: t.swap,
    pl: round2(pl),
    pips: round1(((t.closePrice - t.openPrice) * side) / (build.pips.get(t.symbol) ?? 1)),
    plPct: before > 0 ? round2((pl / before) * 100) : 0,
    balance: round2(build.balance),
    comment: t.commentOpen ?? '',
    closeComment: t.commentClose ?? '',
  }
}

// `volMap` holds the rescaled lots beside the rescaled P/L of `plMap`, so both columns agree.
export function tradeRows(
  trades: readonly Trade[],
  plMap: PlMap,
  deposit: number,
  direction: Direction,
  volMap: PlMap = new Map(),
): TradeRow[] {
  const build: RowBuild = { pips: pipSizes(trades), plMap, volMap, balance: deposit }
  return workingSet(trades, direction).map((t, i) => nextRow(build, t, i))
}

export type SortField = keyof TradeRow
export type SortDir = 1 | -1

// Stable: equal values keep the idx order.
// Rows in idx order ascending by idx are given back as they are.
export function sortTradesBy(rows: readonly TradeRow[], field: SortField, dir: SortDir): readonly TradeRow[] {
  return runSteps(sortTradesSteps(rows, field, dir))
}

export function* sortTradesSteps(rows: readonly TradeRow[], field: SortField, dir: SortDir): Generator<void, readonly TradeRow[], void> {
  if (field === 'idx' && dir === 1) return rows
  return yield* sortSteps(rows, (a, b) => dir * compareValues(a[field], b[field]))
}

export const tradePageSizes: readonly number[] = [50, 100, 250, 0]

export function pageCount(rows: number, size: number): number {
  return size === 0 ? 1 : Math.max(1, Math.ceil(rows / size))
}

export function pageRows<R>(rows: readonly R[], size: number, page: number): R[] {
  return size === 0 ? [...rows] : rows.slice(page * size, (page + 1) * size)
}
