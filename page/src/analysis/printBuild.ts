// The printed list of trades built in slices, the page drawing between them: first every row's
// cells with the columns' widths, then the page blocks, handed over a few at a time as they are
// made, so that the print view shows at once and fills in behind its progress.
import { yieldToUi } from '../kit/yieldToUi'
import type { Trade, TradeStats } from '../stats/records'
import { printBlockSizes, printColumnWidths, printTradeRow, printTradeRuns, type PrintTradeCell } from './pdfTrades'

// Work of one slice before the page gets its turn, the rows one slice builds at most whatever the
// clock says, and the blocks handed over at most in one.
const SLICE_MS = 12
export const ROWS_A_SLICE = 3000
const BLOCKS_A_SLICE = 2

export interface PrintBuildSteps {
  // false once the build is no longer wanted: it stops at the next slice
  alive: () => boolean
  // done of total, the rows' cells and their blocks counted alike
  progress: (done: number, total: number) => void
  // the widths of the columns before the comment, once every row has its cells
  widths: (widths: number[]) => void
  // the next blocks of rows, each row its runs of text
  blocks: (blocks: PrintTradeCell[][][]) => void
}

const now = () => performance.now()

// Resolves true when every block was handed over, false when stopped.
export async function buildPrintTrades(
  trades: readonly Trade[],
  stats: Pick<TradeStats, 'normPlMap'>,
  withSymbol: boolean,
  steps: PrintBuildSteps,
  currency?: string | null,
): Promise<boolean> {
  const n = trades.length
  const total = 2 * n
  const rows: PrintTradeCell[][] = new Array(n)
  let widths = printColumnWidths([], withSymbol)
  let i = 0
  while (i < n) {
    const start = now()
    const from = i
    while (i < n && i - from < ROWS_A_SLICE && now() - start < SLICE_MS) {
      const end = Math.min(n, i + 200)
      for (; i < end; i++) rows[i] = printTradeRow(trades[i]!, i, stats, withSymbol, currency)
    }
    const sliceWidths = printColumnWidths(rows.slice(from, i), withSymbol)
    widths = widths.map((w, c) => Math.max(w, sliceWidths[c]!))
    steps.progress(i, total)
    await yieldToUi()
    if (!steps.alive()) return false
  }
  steps.widths(widths)

  const sizes = printBlockSizes(n)
  let at = 0
  let b = 0
  while (b < sizes.length) {
    const start = now()
    const made: PrintTradeCell[][][] = []
    while (b < sizes.length && made.length < BLOCKS_A_SLICE && now() - start < SLICE_MS) {
      const size = sizes[b++]!
      made.push(rows.slice(at, at + size).map((cells) => printTradeRuns(cells, widths)))
      at += size
    }
    steps.blocks(made)
    steps.progress(n + at, total)
    await yieldToUi()
    if (!steps.alive()) return false
  }
  steps.progress(total, total)
  return true
}
