// The trades table's column widths, fixed so that the columns hold still while rows scroll in and
// out of view; a table narrower than its columns scrolls sideways, a wider one shares the room.
import type { TradeColumnKey } from './tradeColumns'

// in em of the table's font
const widths: Record<TradeColumnKey, number> = {
  idx: 4,
  ticket: 7,
  type: 6,
  symbol: 7,
  volume: 5.5,
  openTime: 10,
  openPrice: 7,
  closeTime: 10,
  closePrice: 7,
  duration: 6.5,
  commission: 7,
  swap: 5.5,
  pl: 7,
  pips: 6,
  plPct: 7,
  balance: 8,
  comment: 12,
  closeComment: 12,
}

export function tradeColumnWidth(key: TradeColumnKey): number {
  return widths[key]
}

export function tradeTableWidth(keys: readonly TradeColumnKey[]): number {
  return keys.reduce((sum, key) => sum + widths[key], 0)
}
