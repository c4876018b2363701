// The money of MetaTrader 4 closes. A row prints its order's profit rounded to the cent and the
// balance column the running balance rounded to the cent; the exact profits lie within half a cent
// of both. So each close's money is chosen within half a cent of its printed row, with every
// running balance within half a cent of the printed one: the trade reads as its row, and the net
// and the curve as the balance. A result printed with a minus sign lost money, if less than half a
// cent. Where no such money exists (a balance that does not add up), the close keeps its printed
// profit and the balances after it are followed from its printed balance.
import type { Deal } from '../stats/records'
import { stepEnds } from '../stats/stepSize'

// The money of a close printed "-0.00" whose balance cannot place it: a loss no sum of cents sees.
export const UNSEEN_LOSS = -1e-6

// How far inside half a cent the money stays, in cents, so that it rounds to the printed cent
// whichever way a half is rounded.
const HALF = 0.5 - 1e-3

interface Mt4Close {
  deal: Deal
  // the printed profit and balance, in cents; balance null where it is left blank
  row: number
  balance: number | null
  // the least and most money the row allows, in cents
  low: number
  high: number
}

// The closes read so far, and the deposit the first one steps from (null when the report gives none).
export type Mt4Balance = { before: number | null; closes: Mt4Close[] }

// Records a closing deal with its printed result and balance; its money is set by settleCloseMoneySteps.
export function noteClose(deal: Deal, resultText: string, profit: number, balance: number, state: Mt4Balance): void {
  const row = Math.round(profit * 100)
  const minus = /^[-\u2212]/.test(resultText)
  const low = row === 0 && !minus ? 0 : row - HALF
  const high = minus ? Math.min(row + HALF, -1e-4) : row + HALF
  deal.profit = minus && profit >= 0 ? UNSEEN_LOSS : profit
  state.closes.push({ deal, row, balance: balance === 0 ? null : Math.round(balance * 100), low, high })
}

interface Range {
  lo: number
  hi: number
}

function within(r: Range, target: number): number {
  return Math.min(r.hi, Math.max(r.lo, target))
}

// Sets the money of the closes of one run that adds up from its starting range: the running
// balance stays in each close's forward range, as near its printed balance as the closes after it allow.
function* settleRun(closes: readonly Mt4Close[], start: Range, ranges: readonly Range[]): Generator<void, void, void> {
  // no balance to follow: the closes keep their printed profits
  if (closes.length === 0 || !Number.isFinite(ranges[ranges.length - 1].lo)) return
  let after: number | null = null
  for (let i = closes.length - 1; i >= 0; i--) {
    const c = closes[i]
    let allowed = ranges[i]
    if (after !== null) {
      const next = closes[i + 1]
      allowed = { lo: Math.max(allowed.lo, after - next.high), hi: Math.min(allowed.hi, after - next.low) }
    }
    const at = within(allowed, c.balance ?? (after === null ? (allowed.lo + allowed.hi) / 2 : after - closes[i + 1].row))
    if (after !== null) closes[i + 1].deal.profit = (after - at) / 100
    after = at
    if (stepEnds(i)) yield
  }
  if (after !== null) {
    const first = closes[0]
    const from = within({ lo: Math.max(start.lo, after - first.high), hi: Math.min(start.hi, after - first.low) }, Math.round(after - first.row))
    first.deal.profit = (after - from) / 100
  }
}

// Once every row is read: the money of each close, in steps of a few closes.
export function* settleCloseMoneySteps(state: Mt4Balance): Generator<void, void, void> {
  const closes = state.closes
  // without a deposit the first run may start anywhere
  let start: Range = state.before === null ? { lo: -Infinity, hi: Infinity } : { lo: Math.round(state.before * 100), hi: Math.round(state.before * 100) }
  let from = 0
  let ranges: Range[] = []
  for (let i = 0; i < closes.length; i++) {
    const c = closes[i]
    const last = ranges.length > 0 ? ranges[ranges.length - 1] : start
    const reach = { lo: last.lo + c.low, hi: last.hi + c.high }
    const range = c.balance === null ? reach : { lo: Math.max(reach.lo, c.balance - HALF), hi: Math.min(reach.hi, c.balance + HALF) }
    if (range.lo <= range.hi) {
      ranges.push(range)
      if (stepEnds(i)) yield
      continue
    }
    // no money adds up here: the run before settles, this close keeps its printed profit, and the
    // next run starts from its printed balance
    yield* settleRun(closes.slice(from, i), start, ranges)
    start = c.balance === null ? { lo: -Infinity, hi: Infinity } : { lo: c.balance - HALF, hi: c.balance + HALF }
    from = i + 1
    ranges = []
    if (stepEnds(i)) yield
  }
  yield* settleRun(closes.slice(from), start, ranges)
}
