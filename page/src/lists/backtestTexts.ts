// The texts of a backtest row's symbol and figure cells, as the row shows them and as the
// columns' widths are measured.
import type { ReportListRow } from '../db/dbRecords'
import { formatAmount, formatFixed } from '../kit/figureFormat'
import { formatPercent } from '../kit/listFormat'
import { formatSymbolsShort } from '../kit/symbolLists'
import type { ListStats } from '../stats/records'
import { figureWidthColumns, type ListColumnWidth } from './listWidths'

export type BacktestTexts = Record<
  'symbol' | 'tf' | 'pl' | 'tr' | 'wr' | 'pf' | 'stab' | 'sym' | 'ddusd' | 'dd' | 'wl' | 'retdd' | 'avgw' | 'avgl',
  string
>

// The texts last made for each row, with the figures they were made from: a list of thousands
// measures its widths again whenever a batch of figures arrives, and formats only the new ones.
const made = new WeakMap<ReportListRow, { s: ListStats | undefined; texts: BacktestTexts }>()

// `s` is none while the figures are being computed. The same row with the same figures gets the
// same texts, made once.
export function backtestTexts(r: ReportListRow, s: ListStats | undefined): BacktestTexts {
  const last = made.get(r)
  if (last && last.s === s) return last.texts
  const texts = formatTexts(r, s)
  made.set(r, { s, texts })
  return texts
}

function formatTexts(r: ReportListRow, s: ListStats | undefined): BacktestTexts {
  return {
    symbol: formatSymbolsShort(r.symbol),
    tf: r.period || '—',
    pl: formatAmount(s?.pl ?? r.profit, 2, r.currency),
    tr: String(s?.trades ?? r.trades ?? '…'),
    wr: formatPercent(s?.winRate),
    pf: formatFixed(s?.pf),
    stab: formatFixed(s?.stability),
    sym: formatPercent(s?.symmetry),
    ddusd: formatAmount(s?.ddUsd, 1, r.currency),
    dd: formatPercent(s?.ddPct),
    wl: formatFixed(s?.wlRatio),
    retdd: formatFixed(s?.retDd),
    avgw: formatAmount(s?.avgWin, 1, r.currency),
    avgl: formatAmount(s?.avgLoss, 1, r.currency),
  }
}

// The columns' own widths, as the group tables had them.
export const backtestWidthColumns: readonly ListColumnWidth[] = Object.freeze([
  { key: 'symbol', em: 5.5, letters: true },
  { key: 'tf', em: 2, letters: true },
  ...figureWidthColumns,
])

// the check box, the name's least width, a padding of 10 px a column and the borders
export const BACKTEST_FIXED_WIDTH = '28px + 176px + 160px + 2px'
