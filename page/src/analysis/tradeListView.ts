// The trades table's rows and column widths, built once per trade list, rescaling, deposit and
// direction and kept while that trade list lives, so that opening the tab again draws at once. A
// long list is built in slices that give the page its turn; a short one at once.
import { runStepsInSlices, workSlices, type WorkSlices } from '../kit/workSlices'
import type { Trade } from '../stats/records'
import { tradeColumns, type TradeColumnKey } from './tradeColumns'
import { tradeColumnWidth, tradeColumnWidthsInSlices } from './tradeListWidths'
import {
  nextRow,
  noteDecimals,
  pipsOf,
  tradeRows,
  workingSetSteps,
  type Direction,
  type PlMap,
  type RowBuild,
  type TradeRow,
} from './tradeRows'

export interface TradeListView {
  rows: readonly TradeRow[]
  widths: ReadonlyMap<TradeColumnKey, string | undefined>
}

// Up to this many trades are built in one go: a few milliseconds of work.
export const BUILT_AT_ONCE = 1000

interface Kept {
  plMap: PlMap
  volMap: PlMap
  deposit: number
  direction: Direction
  view: TradeListView
}

// the views of each trade list, the last few settings each; a list that goes takes its views along
const kept = new WeakMap<readonly Trade[], Kept[]>()
const KEPT_PER_LIST = 4

export interface TradeListInput {
  trades: readonly Trade[]
  plMap: PlMap
  volMap: PlMap
  deposit: number
  direction: Direction
}

// Maps count as the same when they are one map, or both empty (no rescaling).
function sameMap(a: PlMap, b: PlMap): boolean {
  return a === b || (a.size === 0 && b.size === 0)
}

function same(k: Kept, input: TradeListInput): boolean {
  return (
    sameMap(k.plMap, input.plMap) &&
    sameMap(k.volMap, input.volMap) &&
    k.deposit === input.deposit &&
    k.direction === input.direction
  )
}

// The view kept for these inputs, if one was built.
export function keptTradeList(input: TradeListInput): TradeListView | undefined {
  return kept.get(input.trades)?.find((k) => same(k, input))?.view
}

function keep(input: TradeListInput, view: TradeListView): void {
  const views = (kept.get(input.trades) ?? []).filter((k) => !same(k, input))
  views.unshift({ plMap: input.plMap, volMap: input.volMap, deposit: input.deposit, direction: input.direction, view })
  kept.set(input.trades, views.slice(0, KEPT_PER_LIST))
}

// Builds the rows and widths as tradeRows and tradeColumnWidth give them.
export async function tradeListInSlices(input: TradeListInput, slices: WorkSlices): Promise<TradeListView> {
  const most = new Map<string, number>()
  for (const t of input.trades) {
    if (slices.due()) await slices.pause()
    noteDecimals(most, t)
  }
  const working = await runStepsInSlices(workingSetSteps(input.trades, input.direction), slices)
  const build: RowBuild = { pips: pipsOf(most), plMap: input.plMap, volMap: input.volMap, balance: input.deposit }
  const rows: TradeRow[] = new Array(working.length)
  for (let i = 0; i < working.length; i++) {
    if (slices.due()) await slices.pause()
    rows[i] = nextRow(build, working[i], i)
  }
  return { rows, widths: await tradeColumnWidthsInSlices(rows, slices) }
}

function tradeListNow(input: TradeListInput): TradeListView {
  const rows = tradeRows(input.trades, input.plMap, input.deposit, input.direction, input.volMap)
  return { rows, widths: new Map(tradeColumns.map((c) => [c.key, tradeColumnWidth(c.key, rows)])) }
}

// A build given up: its view went before it ended.
export class TradeListStopped extends Error {}

function stoppable(slices: WorkSlices, stopped: () => boolean): WorkSlices {
  return {
    due: () => slices.due(),
    pause: async () => {
      await slices.pause()
      if (stopped()) throw new TradeListStopped()
    },
  }
}

// The kept view, else one built now (a short list) or in slices (a long one); kept for next time.
// A build in slices fails with TradeListStopped at the first pause after `stopped` turns true.
export function tradeListView(
  input: TradeListInput,
  stopped: () => boolean = () => false,
): TradeListView | Promise<TradeListView> {
  const found = keptTradeList(input)
  if (found) return found
  if (input.trades.length <= BUILT_AT_ONCE) {
    const view = tradeListNow(input)
    keep(input, view)
    return view
  }
  return tradeListInSlices(input, stoppable(workSlices(), stopped)).then((view) => {
    keep(input, view)
    return view
  })
}
