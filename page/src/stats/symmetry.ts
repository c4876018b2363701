// How evenly the profit splits between the first and the second half of the trades in close order, 0 to 100.
import { closeOrder } from './closeOrder'
import type { Trade } from './records'
import { centsOf } from './rounding'

export function symmetryPct(trades: Trade[]): number {
  const n = trades.length
  if (n < 4) return 0
  const half = Math.floor(n / 2)
  let a = 0
  let b = 0
  closeOrder(trades).forEach((index, position) => {
    if (position < half) a += centsOf(trades[index].profit)
    else b += centsOf(trades[index].profit)
  })
  if (!(a > 0) || !(b > 0)) return 0
  return (Math.min(a, b) / Math.max(a, b)) * 100
}
