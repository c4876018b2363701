// The printable report's list of every trade. Its rows are plain texts worked out once; each row
// is one line of the monospace font, its columns padded to fixed widths in characters, with a
// span only where the colour changes: the print lay-out's cost grows with the texts it places,
// so a row holds a few of them rather than one a cell. The rows come in blocks of one printed
// page each, so the print lay-out takes one short block at a time.
import { defineComponent, h, type PropType } from 'vue'
import type { Trade, TradeStats } from '../stats/records'
import { formatUtcMinute } from '../kit/figureFormat'
import { formatPrintNumber, formatPrintUsd, pdfTradePl, printSignClass, tradeNote } from './pdfReport'

export interface PrintTradeCell {
  text: string
  // '' for none
  cls: string
}

// A longer symbol is cut to this many characters, its last an ellipsis; the comment to what 90 px
// of the font hold. Cut as text, no box clips: a clip a row costs the print lay-out.
export const SYMBOL_MAX_CHARS = 12
export const NOTE_MAX_CHARS = 16
// the comment's column, a blank beside its text
export const NOTE_CHARS = NOTE_MAX_CHARS + 1

function cut(s: string, max: number): string {
  return s.length > max ? `${s.slice(0, max - 1)}…` : s
}

// The cells of the trade at position i of the list.
export function printTradeRow(
  tr: Trade,
  i: number,
  stats: Pick<TradeStats, 'normPlMap'>,
  withSymbol: boolean,
  currency?: string | null,
): PrintTradeCell[] {
  const pl = pdfTradePl(tr, stats)
  const cells: PrintTradeCell[] = [
    { text: String(i + 1), cls: '' },
    tr.type === 'buy' ? { text: 'Buy', cls: 'pos' } : { text: 'Sell', cls: 'neg' },
  ]
  if (withSymbol) cells.push({ text: cut(tr.symbol, SYMBOL_MAX_CHARS), cls: '' })
  cells.push(
    { text: formatPrintNumber(tr.volume, 2), cls: '' },
    { text: formatUtcMinute(tr.openTimeMs), cls: '' },
    { text: String(tr.openPrice), cls: '' },
    { text: formatUtcMinute(tr.closeTimeMs), cls: '' },
    { text: String(tr.closePrice), cls: '' },
    { text: formatPrintUsd(pl, 2, currency), cls: printSignClass(pl) },
    { text: cut(tradeNote(tr), NOTE_MAX_CHARS), cls: 'pdf-note' },
  )
  return cells
}

export function printTradeRows(
  trades: readonly Trade[],
  stats: Pick<TradeStats, 'normPlMap'>,
  withSymbol: boolean,
  currency?: string | null,
): PrintTradeCell[][] {
  return trades.map((tr, i) => printTradeRow(tr, i, stats, withSymbol, currency))
}

// Characters of each column before the comment, room for its header words in every language:
// #, direction, symbol, volume, open time, open price, close time, close price, P/L.
const MIN_CHARS = [6, 13, 10, 8, 17, 10, 17, 10, 12]

// The widths in characters of the columns before the comment: the header's room, or the longest
// text of the column and a blank.
export function printColumnWidths(rows: readonly PrintTradeCell[][], withSymbol: boolean): number[] {
  const mins = withSymbol ? MIN_CHARS : MIN_CHARS.filter((_, c) => c !== 2)
  return mins.map((min, c) => rows.reduce((w, r) => Math.max(w, r[c]!.text.length + 1), min))
}

function centred(text: string, width: number): string {
  const room = Math.max(0, width - text.length)
  const left = Math.floor(room / 2)
  return ' '.repeat(left) + text + ' '.repeat(room - left)
}

// One row as its runs of text: each cell centred in its width, neighbours of one colour joined;
// the comment last and apart.
export function printTradeRuns(cells: readonly PrintTradeCell[], widths: readonly number[]): PrintTradeCell[] {
  const runs: PrintTradeCell[] = []
  widths.forEach((w, c) => {
    const cell = cells[c]!
    const last = runs[runs.length - 1]
    if (last && last.cls === cell.cls) last.text += centred(cell.text, w)
    else runs.push({ text: centred(cell.text, w), cls: cell.cls })
  })
  const note = cells[widths.length]!
  runs.push({ text: centred(note.text, NOTE_CHARS), cls: note.cls })
  return runs
}

// Rows of one printed page: a block of this many 15 px rows under its 24 px header, the heading
// above the first, stays below the printable height of A4 and of Letter paper with 10 mm margins.
export const PRINT_BLOCK_ROWS = 60
// The report's footer goes on the last block's page, in the room of this many rows.
export const FOOTER_ROWS = 3

// The sizes of the blocks of `count` rows: full pages, the last one leaving the footer its room.
export function printBlockSizes(count: number): number[] {
  const sizes: number[] = []
  for (let left = count; left > 0; left -= PRINT_BLOCK_ROWS) sizes.push(Math.min(left, PRINT_BLOCK_ROWS))
  const last = sizes.length - 1
  if (last >= 0 && sizes[last]! > PRINT_BLOCK_ROWS - FOOTER_ROWS) {
    sizes.push(sizes[last]! - (PRINT_BLOCK_ROWS - FOOTER_ROWS))
    sizes[last] = PRINT_BLOCK_ROWS - FOOTER_ROWS
  }
  return sizes
}

export function printTradeBlocks<T>(rows: readonly T[]): T[][] {
  const blocks: T[][] = []
  let at = 0
  for (const size of printBlockSizes(rows.length)) {
    blocks.push(rows.slice(at, at + size))
    at += size
  }
  return blocks
}

// The rows of one block, drawn from their runs alone.
export const PdfTradeRows = defineComponent({
  name: 'PdfTradeRows',
  props: { rows: { type: Array as PropType<readonly PrintTradeCell[][]>, required: true } },
  setup(props) {
    return () =>
      h(
        'div',
        { class: 'pdf-rows' },
        props.rows.map((runs) =>
          h(
            'div',
            { class: 'pdf-row', 'data-testid': 'pdf-trade-row' },
            runs.map((r) => (r.cls ? h('span', { class: r.cls }, r.text) : r.text)),
          ),
        ),
      )
  },
})
