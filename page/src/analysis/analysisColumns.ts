// The trades of the analysis tabs as columns the page hands to its worker: what the correlation
// matrix and the trade analysis read of each trade (its series, its side, its times and its P/L as
// the analysis views count it), no more.
import type { CorrTrade } from './correlation'
import { tradePl, type PlMap } from './tradeRows'

export interface AnalysisColumns {
  openTimeMs: Float64Array
  closeTimeMs: Float64Array
  pl: Float64Array
  // NaN where the trade names no backtest
  reportId: Float64Array
  // indexes into the texts below; -1 for none
  type: Int32Array
  symbol: Int32Array
  comment: Int32Array
  member: Int32Array
  types: string[]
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

export function analysisColumns(trades: readonly CorrTrade[], plMap: PlMap): AnalysisColumns {
  const n = trades.length
  const c: AnalysisColumns = {
    openTimeMs: new Float64Array(n),
    closeTimeMs: new Float64Array(n),
    pl: new Float64Array(n),
    reportId: new Float64Array(n),
    type: new Int32Array(n),
    symbol: new Int32Array(n),
    comment: new Int32Array(n),
    member: new Int32Array(n),
    types: [],
    symbols: [],
    comments: [],
    members: [],
  }
  const type = indexer(c.types)
  const symbol = indexer(c.symbols)
  const comment = indexer(c.comments)
  const member = indexer(c.members)
  for (let i = 0; i < n; i++) {
    const t = trades[i]!
    c.openTimeMs[i] = t.openTimeMs
    c.closeTimeMs[i] = t.closeTimeMs
    c.pl[i] = tradePl(t, plMap)
    c.reportId[i] = t.reportId ?? NaN
    c.type[i] = type(t.type)
    c.symbol[i] = symbol(t.symbol)
    c.comment[i] = comment(t.commentOpen)
    c.member[i] = member(t.member)
  }
  return c
}

export function columnBuffers(c: AnalysisColumns): Transferable[] {
  return [c.openTimeMs, c.closeTimeMs, c.pl, c.reportId, c.type, c.symbol, c.comment, c.member].map((a) => a.buffer)
}

// The trades again, as far as the analysis tabs read them; each one's P/L stands as its profit.
export function columnTrades(c: AnalysisColumns): CorrTrade[] {
  const trades: CorrTrade[] = new Array(c.pl.length)
  for (let i = 0; i < trades.length; i++) {
    const reportId = c.reportId[i]!
    const member = c.member[i]!
    const comment = c.comment[i]!
    trades[i] = {
      ticket: i,
      symbol: c.symbols[c.symbol[i]!] ?? '',
      type: c.types[c.type[i]!] ?? '',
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
