// Which open leg a closing deal closed where a symbol holds several positions of one side at once.
// A report names no position, but a close's profit over its price move and volume measures the
// symbol's contract value (a conversion rate included) as precisely as its cents allow. The value
// near a close is the one that the closes around it, in time, agree on; the leg whose profit
// predicted with it lies nearest the close's own, within a cent, is the leg the terminal closed.
// A close whose figures disagree with that value by more measures it only as well as they agree.
import type { Deal } from './records'

const DAY_MS = 86400000
// A printed profit is rounded to the cent, but from a rate and a price that the terminal rounded
// apart: it lies up to a cent either way of its move times the value.
const PRINTED = 0.01
// How far a printed profit may lie off its move, where the closes around it show that it does.
const WIDEST = 0.02
// A close whose cents measure the value less precisely than this gives it no vote.
const MAX_SPREAD = 0.1
// Closes with more legs opened since their side was last flat give the value no votes.
const MAX_VOTERS = 16
// The votes on either side of a close that measure the value there.
const NEIGHBOURS = 12
// How far a conversion rate may move the value between two closes, relative to it: in a day as
// rates move, in a day at the most, and at most.
const DRIFT_PER_DAY = 0.02
const WILD_DRIFT_PER_DAY = 0.25
const MAX_DRIFT = 0.25
// How far a close's profit may lie from the one its leg predicts: its own cent and its prices'.
const CENT = 0.01
const EPSILON = 1e-9

const sideSign = (type: string) => (type === 'buy' ? 1 : -1)

// A contract value known to lie within lo and hi.
export interface ValueRange {
  lo: number
  hi: number
}

// One close's measurement: the value each leg it may have closed implies, each of weight `weight`,
// from its profit and the size of each of those legs' moves.
interface Vote {
  timeMs: number
  weight: number
  profit: number
  moves: number[]
  ranges: ValueRange[]
}

// The value votes agree on and the weight of the votes that meet there.
interface Agreement {
  range: ValueRange
  weight: number
}

interface Opener {
  type: string
  price: number
  units: number
}

interface Side {
  units: number
  openers: Opener[]
}

// The votes of every symbol in time order, and for each closing deal (by its place in the sorted
// list, plus one) how many votes of its symbol came before it.
export interface ContractVotes {
  sides: Map<string, Side>
  votes: Map<string, Vote[]>
  place: Int32Array
}

export function newContractVotes(deals: number): ContractVotes {
  return { sides: new Map(), votes: new Map(), place: new Int32Array(deals) }
}

// The move a close makes against a leg opened at `openPrice` on side `openType`, times its volume:
// the profit it makes per unit of contract value.
function moveOf(openType: string, openPrice: number, close: Deal): number {
  return (close.price - openPrice) * sideSign(openType) * close.volume
}

// The values that a close's profit allows against a move, from the rounding of its figures; null
// when the profit says nothing (0, a few cents, or against the move).
export function valueRange(move: number, profit: number): ValueRange | null {
  if (move === 0 || !Number.isFinite(move) || Math.abs(profit) <= PRINTED) return null
  if (Math.sign(move) !== Math.sign(profit)) return null
  return PRINTED / Math.abs(profit) <= MAX_SPREAD ? within(Math.abs(move), Math.abs(profit), PRINTED) : null
}

// The values between which a profit `width` either way of `profit` lies over a move of `size`.
const within = (size: number, profit: number, width: number): ValueRange => ({ lo: (profit - width) / size, hi: (profit + width) / size })

// The votes of one "out" deal against each leg it may have closed: the legs of the other side
// opened since that side was last flat that hold the close's volume. The true leg is among them,
// so that its value gathers a vote from every close; the rest scatter.
function voteOf(other: Side, close: Deal, size: number): Vote | null {
  if (other.openers.length > MAX_VOTERS) return null
  const ranges: ValueRange[] = []
  const moves: number[] = []
  let possible = 0
  for (const o of other.openers) {
    if (o.units < size) continue
    const move = moveOf(o.type, o.price, close)
    if (move === 0 || Math.sign(move) !== Math.sign(close.profit)) continue
    possible += 1
    const range = valueRange(move, close.profit)
    if (!range) continue
    ranges.push(range)
    moves.push(Math.abs(move))
  }
  return ranges.length > 0 ? { timeMs: close.timeMs, weight: 1 / possible, profit: close.profit, moves, ranges: union(ranges) } : null
}

// The ranges merged where they overlap, so that a close agrees with a value once.
function union(ranges: ValueRange[]): ValueRange[] {
  ranges.sort((a, b) => a.lo - b.lo)
  const merged: ValueRange[] = [ranges[0]]
  for (const r of ranges.slice(1)) {
    const last = merged[merged.length - 1]
    if (r.lo <= last.hi) last.hi = Math.max(last.hi, r.hi)
    else merged.push(r)
  }
  return merged
}

function sideOf(votes: ContractVotes, symbol: string, type: string): Side {
  const key = `${symbol}\u0000${type === 'buy' ? 'buy' : 'sell'}`
  let side = votes.sides.get(key)
  if (!side) votes.sides.set(key, (side = { units: 0, openers: [] }))
  return side
}

// One deal of the time-ordered list, at place `at`: an opening joins its side; an "out" deal
// votes; a close takes its volume off the other side, which forgets its legs once it is flat.
export function measureStep(votes: ContractVotes, deal: Deal, at: number, size: number): void {
  if (deal.type === 'balance' || !deal.direction) return
  const symbol = deal.symbol || 'UNKNOWN'
  if (deal.direction === 'in') {
    const own = sideOf(votes, symbol, deal.type)
    own.units += size
    own.openers.push({ type: deal.type, price: deal.price, units: size })
    return
  }
  if (deal.direction !== 'out' && deal.direction !== 'in/out') return
  const other = sideOf(votes, symbol, deal.type === 'buy' ? 'sell' : 'buy')
  let list = votes.votes.get(symbol)
  if (!list) votes.votes.set(symbol, (list = []))
  // an "in/out" deal's volume is more than it closes: it gives no vote
  const vote = deal.direction === 'out' ? voteOf(other, deal, size) : null
  votes.place[at] = list.length + 1
  if (vote) list.push(vote)
  const closed = Math.min(size, other.units)
  other.units -= closed
  if (other.units <= 0) other.openers = []
  if (deal.direction === 'in/out' && size > closed) {
    const own = sideOf(votes, symbol, deal.type)
    own.units += size - closed
    own.openers.push({ type: deal.type, price: deal.price, units: size - closed })
  }
}

// The relative widening a rate may make between two closes `ms` apart.
const driftOver = (ms: number, perDay: number) => Math.min(MAX_DRIFT, (perDay * Math.abs(ms)) / DAY_MS)

// How well the votes support a value: each vote's weight, less the more of its widening the value
// needs to reach the vote's own ranges.
function support(list: readonly Vote[], timeMs: number, perDay: number, value: number): number {
  let sum = 0
  for (const vote of list) {
    const allowed = driftOver(vote.timeMs - timeMs, perDay)
    let need = Infinity
    for (const r of vote.ranges) need = Math.min(need, value < r.lo ? r.lo / value - 1 : value > r.hi ? value / r.hi - 1 : 0)
    if (need === 0) sum += vote.weight
    else if (need <= allowed) sum += vote.weight * (1 - need / allowed)
  }
  return sum
}

// The value that the votes agree on at `timeMs`: where the ranges of the most weight meet, each
// widened by the drift a rate may make between its close and then. Of meetings of equal weight,
// the one that needs the least widening; where that cannot tell, none, or with `hull` from the
// lowest to the highest of them while they carry at least the weight `hull`.
function agreement(list: readonly Vote[], timeMs: number, perDay: number, hull: number): Agreement | null {
  const edges: [number, number][] = []
  for (const vote of list) {
    const drift = 1 + driftOver(vote.timeMs - timeMs, perDay)
    let lo = vote.ranges[0].lo / drift
    let hi = vote.ranges[0].hi * drift
    for (const r of vote.ranges) {
      if (r.lo / drift > hi) {
        edges.push([lo, vote.weight], [hi, -vote.weight])
        lo = r.lo / drift
      }
      hi = Math.max(hi, r.hi * drift)
    }
    edges.push([lo, vote.weight], [hi, -vote.weight])
  }
  edges.sort((a, b) => a[0] - b[0] || a[1] - b[1])
  let weight = 0
  let best = 0
  let meetings: ValueRange[] = []
  for (let k = 0; k < edges.length - 1; k++) {
    weight += edges[k][1]
    if (edges[k][1] <= 0 || edges[k + 1][0] <= edges[k][0]) continue
    const meeting = { lo: edges[k][0], hi: edges[k + 1][0] }
    if (weight > best + EPSILON) [best, meetings] = [weight, [meeting]]
    else if (weight > best - EPSILON) meetings.push(meeting)
  }
  if (meetings.length <= 1) return meetings.length === 1 ? { range: meetings[0], weight: best } : null
  const scores = meetings.map((m) => support(list, timeMs, perDay, (m.lo + m.hi) / 2))
  const top = Math.max(...scores)
  const leaders = meetings.filter((_, i) => scores[i] > top - EPSILON)
  if (leaders.length === 1) return { range: leaders[0], weight: best }
  return best >= hull - EPSILON ? { range: { lo: leaders[0].lo, hi: leaders[leaders.length - 1].hi }, weight: best } : null
}

// The votes on either side of the vote at `place`, and with `own` that one too.
function around(list: readonly Vote[], place: number, own: boolean): Vote[] {
  const near = list.slice(Math.max(0, place - NEIGHBOURS), place + NEIGHBOURS + 1)
  if (!own) near.splice(Math.min(place, NEIGHBOURS), 1)
  return near
}

// The contract value near the closing deal at place `at`, as rates move, else as they move at the
// most; null where its neighbours agree on none. With `loosely`, where they agree on none, the
// span of the values they support most, whatever weight that is: an estimate.
export function valueNear(votes: ContractVotes, close: Deal, at: number, loosely = false): ValueRange | null {
  const list = votes.votes.get(close.symbol || 'UNKNOWN')
  const place = votes.place[at] - 1
  if (!list || place < 0) return null
  const near = around(list, place, true)
  const agreed = agreement(near, close.timeMs, DRIFT_PER_DAY, Infinity) ?? agreement(near, close.timeMs, WILD_DRIFT_PER_DAY, 1)
  return (agreed ?? (loosely ? agreement(near, close.timeMs, WILD_DRIFT_PER_DAY, 0) : null))?.range ?? null
}

// The width either way of its profit that the vote at `place` needs for a leg's range to hold the
// value its neighbours agree on without it, as rates move, where no range of its own meets that
// value but the leg's profit predicted with it lies within what a printed figure may lie off; its
// own cent where one meets it, where that lies farther, or where they agree on none or carry less
// weight than it.
function neededWidth(list: readonly Vote[], place: number): number {
  const vote = list[place]
  const agreed = agreement(around(list, place, false), vote.timeMs, DRIFT_PER_DAY, Infinity)
  if (!agreed || agreed.weight < vote.weight - EPSILON) return PRINTED
  const { lo, hi } = agreed.range
  if (vote.ranges.some((r) => r.lo <= hi && r.hi >= lo)) return PRINTED
  const profit = Math.abs(vote.profit)
  const off = (m: number) => Math.abs(profit - (m * (lo + hi)) / 2)
  const nearest = vote.moves.reduce((a, b) => (off(b) < off(a) ? b : a))
  return off(nearest) <= WIDEST ? Math.max(profit - nearest * lo, nearest * hi - profit) : PRINTED
}

// Widens each vote whose printed figures disagree with its neighbours' to cover that disagreement,
// so that a close a cent or so off its move neither outvotes the closes around it nor points them
// at another value; a vote that would then measure the value less precisely than a vote must keeps
// its own width. Every width is found from the votes as measured.
export function* widenVotes(votes: ContractVotes): Generator<void, void, void> {
  for (const list of votes.votes.values()) {
    const widths: number[] = []
    for (let i = 0; i < list.length; i++) {
      widths.push(neededWidth(list, i))
      yield
    }
    for (let i = 0; i < list.length; i++) {
      const vote = list[i]
      const profit = Math.abs(vote.profit)
      const width = widths[i] + EPSILON
      if (width > PRINTED && width / profit <= MAX_SPREAD) vote.ranges = union(vote.moves.map((m) => within(m, profit, width)))
      yield
    }
  }
}

// How far a close's profit lies from the one a leg at `openPrice` predicts with the value, and
// from the middle of that prediction; null when farther than a cent.
export function profitMiss(openType: string, openPrice: number, close: Deal, value: ValueRange): number | null {
  const move = moveOf(openType, openPrice, close)
  const a = move * value.lo
  const b = move * value.hi
  const profit = close.profit
  const miss = profit < Math.min(a, b) ? Math.min(a, b) - profit : profit > Math.max(a, b) ? profit - Math.max(a, b) : 0
  return miss <= CENT + EPSILON ? Math.abs(profit - (a + b) / 2) : null
}

// How far the value that a leg at `openPrice` needs for the close's profit lies from the middle of
// the value, relative to it; Infinity when its move is 0 and the profit is not.
export function relativeMiss(openType: string, openPrice: number, close: Deal, value: ValueRange): number {
  const move = moveOf(openType, openPrice, close)
  const middle = (value.lo + value.hi) / 2
  if (move === 0) return close.profit === 0 ? 0 : Infinity
  return Math.abs(close.profit / move - middle) / middle
}
