// The trades table's column widths, from its rows: a column of figures as wide as its widest text
// in the monospaced font (a ch is one of its characters), a column of words as its longest word in
// the table's own font, and the comments without a width: they take what is left and are cut
// first. The table lays out by its content, so a heading may widen its column further; the widest
// text of every row, drawn or not, sets the width, so the columns hold still while rows scroll.
// A heading asks for its one-line width too: the columns that ask get theirs before the comments
// get any, and where the table is short of room a heading breaks between its words.
import { runStepsInSlices, type WorkSlices } from '../kit/workSlices'
import { runSteps } from '../stats/sortSteps'
import { stepEnds } from '../stats/stepSize'
import { formatTradeCell, tradeColumns, type TradeColumnKey } from './tradeColumns'
import type { TradeRow } from './tradeRows'

// the cell's padding, left and right; a heading's is narrower
const PAD_PX = 20
const HEAD_PAD_PX = 12
// the advance of a capital in the proportional font at most, about
const LETTER_EM = 0.72

// the widest text of these is that of the smallest or of the largest value
type FixedFigure = 'idx' | 'ticket' | 'volume' | 'commission' | 'swap' | 'pl' | 'pips' | 'plPct' | 'balance'
const fixedFigures = new Set<string>(['idx', 'ticket', 'volume', 'commission', 'swap', 'pl', 'pips', 'plPct', 'balance'])

function isFixedFigure(key: TradeColumnKey): key is FixedFigure {
  return fixedFigures.has(key)
}
const words = new Set<TradeColumnKey>(['type', 'symbol'])

export function isYieldingColumn(key: TradeColumnKey): boolean {
  return key === 'comment' || key === 'closeComment'
}

function* extremesSteps(key: FixedFigure, rows: readonly TradeRow[]): Generator<void, TradeRow[], void> {
  let lo = rows[0]!
  let hi = rows[0]!
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i]
    if (r[key] < lo[key]) lo = r
    if (r[key] > hi[key]) hi = r
    if (stepEnds(i)) yield
  }
  return [lo, hi]
}

function widestOf(key: TradeColumnKey, texts: readonly TradeRow[]): number {
  return texts.reduce((w, r) => Math.max(w, formatTradeCell(key, r).length), 1)
}

// Characters of the column's widest text.
export function tradeColumnChars(key: TradeColumnKey, rows: readonly TradeRow[]): number {
  if (rows.length === 0) return 1
  return widestOf(key, isFixedFigure(key) ? runSteps(extremesSteps(key, rows)) : rows)
}

function widthOf(key: TradeColumnKey, chars: number): string {
  return words.has(key) ? `calc(${(chars * LETTER_EM).toFixed(2)}em + ${PAD_PX}px)` : `calc(${chars}ch + ${PAD_PX}px)`
}

// The column's CSS width; none for a comment.
export function tradeColumnWidth(key: TradeColumnKey, rows: readonly TradeRow[]): string | undefined {
  if (isYieldingColumn(key)) return undefined
  return widthOf(key, tradeColumnChars(key, rows))
}

// The column's width with its heading on one line (`headPx`, measured, padding excluded) when that
// is wider than its texts; a comment still has none.
export function headedColumnWidth(width: string | undefined, headPx: number | undefined): string | undefined {
  if (width === undefined || headPx === undefined || !(headPx > 0)) return width
  return `max(${width}, ${Math.ceil(headPx) + HEAD_PAD_PX}px)`
}

// Every column's width at once, as tradeColumnWidth gives it, the texts of the rows formatted in
// slices that give the page its turn.
export async function tradeColumnWidthsInSlices(
  rows: readonly TradeRow[],
  slices: WorkSlices,
): Promise<Map<TradeColumnKey, string | undefined>> {
  const widths = new Map<TradeColumnKey, string | undefined>()
  for (const { key } of tradeColumns) {
    if (isYieldingColumn(key) || rows.length === 0) {
      widths.set(key, tradeColumnWidth(key, rows))
      continue
    }
    if (isFixedFigure(key)) {
      widths.set(key, widthOf(key, widestOf(key, await runStepsInSlices(extremesSteps(key, rows), slices))))
      continue
    }
    let chars = 1
    for (const r of rows) {
      if (slices.due()) await slices.pause()
      chars = Math.max(chars, formatTradeCell(key, r).length)
    }
    widths.set(key, widthOf(key, chars))
  }
  return widths
}
