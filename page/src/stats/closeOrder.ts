// Indices of trades sorted by close time; trades closing in the same millisecond keep their given order.
import type { Trade } from './records'

export function closeOrder(trades: Trade[]): number[] {
  return trades.map((_, i) => i).sort((a, b) => trades[a].closeTimeMs - trades[b].closeTimeMs)
}
