// The trades of the correlation tab as columns the page hands to its worker: what the matrix reads
// of each trade (its series, its times and its P/L as the analysis views count it), no more.
import type { CorrTrade } from './correlation'
import { tradePl, type PlMap } from './tradeRows'

export interface CorrColumns {
  openTimeMs: Float64Array
  closeTimeMs: Float64Array
  pl: Float64Array
  // NaN where the trade names no backtest
  reportId: Float64Array
  // indexes into the texts below; -1 for none
  symbol: Int32Array
  comment: Int32Array
  member: Int32Array
  symbols: string[]
  comments: string[]
  members: string[]
}

function indexer(texts: string[]): (text: string | null | undefined) => number {
  const index = new Map<string, number>()
  return (text) => {
    if (text === null || text === undefined) return -1
    let at = index.get(text)
    if (at === undefined) {
      at = texts.length
      index.set(text, at)
      texts.push(text)
    }
    return at
  }
}

export function correlationColumns(trades: readonly CorrTrade[], plMap: PlMap): CorrColumns {
  const n = trades.length
  const c: CorrColumns = {
    openTimeMs: new Float64Array(n),
    closeTimeMs: new Float64Array(n),
    pl: new Float64Array(n),
    reportId: new Float64Array(n),
    symbol: new Int32Array(n),
    comment: new Int32Array(n),
    member: new Int32Array(n),
    symbols: [],
    comments: [],
    members: [],
  }
  const symbol = indexer(c.symbols)
  const comment = indexer(c.comments)
  const member = indexer(c.members)
  for (let i = 0; i < n; i++) {
    const t = trades[i]!
    c.openTimeMs[i] = t.openTimeMs
    c.closeTimeMs[i] = t.closeTimeMs
    c.pl[i] = tradePl(t, plMap)
    c.reportId[i] = t.reportId ?? NaN
    c.symbol[i] = symbol(t.symbol)
    c.comment[i] = comment(t.commentOpen)
    c.member[i] = member(t.member)
  }
  return c
}

export function columnBuffers(c: CorrColumns): Transferable[] {
  return [c.openTimeMs, c.closeTimeMs, c.pl, c.reportId, c.symbol, c.comment, c.member].map((a) => a.buffer)
}

// The trades again, as far as the matrix reads them; each one's P/L stands as its profit.
export function columnTrades(c: CorrColumns): CorrTrade[] {
  const trades: CorrTrade[] = new Array(c.pl.length)
  for (let i = 0; i < trades.length; i++) {
    const reportId = c.reportId[i]!
    const member = c.member[i]!
    const comment = c.comment[i]!
    trades[i] = {
      ticket: i,
      symbol: c.symbols[c.symbol[i]!] ?? '',
      type: '',
      openTimeMs: c.openTimeMs[i]!,
      openPrice: 0,
      closeTimeMs: c.closeTimeMs[i]!,
      closePrice: 0,
      volume: 0,
      commission: 0,
      swap: 0,
      profit: c.pl[i]!,
      profitRaw: c.pl[i]!,
      commentOpen: comment < 0 ? null : c.comments[comment]!,
      commentClose: null,
      ...(member < 0 ? {} : { member: c.members[member]! }),
      ...(Number.isNaN(reportId) ? {} : { reportId }),
    }
  }
  return trades
}
