// The printable report's table of every trade. Its rows are plain texts worked out once, and each
// row is drawn as a tr of td elements holding one text each: thousands of rows at a few nodes a
// row, with nothing watched inside them. The rows are laid out in blocks of one printed page each,
// so the print lay-out takes one short table at a time instead of fragmenting one long table.
import { defineComponent, h, type PropType } from 'vue'
import type { Trade, TradeStats } from '../stats/records'
import { formatPrintNumber, formatPrintUsd, formatUtcDateTime, inRows, pdfTradePl, printSignClass, tradeNote } from './pdfReport'

export interface PrintTradeCell {
  text: string
  // '' for none
  cls: string
}

export function printTradeRows(
  trades: readonly Trade[],
  stats: Pick<TradeStats, 'normPlMap'>,
  withSymbol: boolean,
): PrintTradeCell[][] {
  return trades.map((tr, i) => {
    const pl = pdfTradePl(tr, stats)
    const cells: PrintTradeCell[] = [
      { text: String(i + 1), cls: '' },
      tr.type === 'buy' ? { text: 'Buy', cls: 'pos' } : { text: 'Sell', cls: 'neg' },
    ]
    if (withSymbol) cells.push({ text: tr.symbol, cls: 'pdf-clip' })
    cells.push(
      { text: formatPrintNumber(tr.volume, 2), cls: '' },
      { text: formatUtcDateTime(tr.openTimeMs), cls: '' },
      { text: String(tr.openPrice), cls: '' },
      { text: formatUtcDateTime(tr.closeTimeMs), cls: '' },
      { text: String(tr.closePrice), cls: '' },
      { text: formatPrintUsd(pl), cls: printSignClass(pl) },
      { text: tradeNote(tr), cls: 'pdf-note' },
    )
    return cells
  })
}

// Rows of one printed page: a block of this many 15 px rows under its 24 px header, the heading
// above the first, stays below the printable height of A4 and of Letter paper with 10 mm margins.
export const PRINT_BLOCK_ROWS = 60

export function printTradeBlocks(rows: readonly PrintTradeCell[][]): PrintTradeCell[][][] {
  return inRows(rows, PRINT_BLOCK_ROWS)
}

// The tbody of those rows, drawn from the texts alone.
export const PdfTradeRows = defineComponent({
  name: 'PdfTradeRows',
  props: { rows: { type: Array as PropType<readonly PrintTradeCell[][]>, required: true } },
  setup(props) {
    return () =>
      h(
        'tbody',
        props.rows.map((cells) => h('tr', cells.map((c) => h('td', c.cls ? { class: c.cls } : null, c.text)))),
      )
  },
})
