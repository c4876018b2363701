// Which open leg a closing deal closed where a symbol holds several positions of one side at once.
// A report names no position, but a close's profit over its price move and volume gives one
// contract value per symbol (up to the rounding of cents and a conversion rate): the leg whose
// open price explains the profit with that value is the leg the terminal closed.
import type { Deal } from './records'

// How far a conversion rate may move a close's contract value from the symbol's.
const RATE_SLACK = 0.05
// The rounding of a profit to cents, with room for the rounding of the value it was read from.
const CENT_SLACK = 0.01
// Closes with more legs opened since their side was last flat give the contract value no votes.
const MAX_VOTERS = 16

const sideSign = (type: string) => (type === 'buy' ? 1 : -1)

// The contract value a close implies against a leg opened at `openPrice` on side `openType`;
// null when the close implies none (no move, no profit, or a profit against the move).
export function impliedValue(openType: string, openPrice: number, close: Deal): number | null {
  const move = (close.price - openPrice) * sideSign(openType) * close.volume
  if (move === 0 || close.profit === 0) return null
  const value = close.profit / move
  return value > 0 && Number.isFinite(value) ? value : null
}

// How far the profit a leg would have made with the contract value lies from the close's profit;
// null when that is beyond cent rounding and a conversion rate.
export function profitMiss(openType: string, openPrice: number, close: Deal, value: number): number | null {
  const expected = (close.price - openPrice) * sideSign(openType) * close.volume * value
  const miss = Math.abs(expected - close.profit)
  return miss <= CENT_SLACK + RATE_SLACK * Math.abs(close.profit) ? miss : null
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

interface Vote {
  value: number
  weight: number
}

// The most agreed contract value among the votes: the window of values within twice the rate
// slack that carries the most weight, read at its median. None when no two closes agree, unless a
// single close voted.
function agreedValue(votes: Vote[]): number | null {
  if (votes.length === 0) return null
  votes.sort((a, b) => a.value - b.value)
  let best = -1
  let from = 0
  let to = 0
  let weight = 0
  for (let i = 0, j = 0; i < votes.length; i++) {
    while (j < votes.length && votes[j].value <= votes[i].value * (1 + 2 * RATE_SLACK)) weight += votes[j++].weight
    if (weight > best + 1e-9) [best, from, to] = [weight, i, j]
    weight -= votes[i].weight
  }
  if (to - from < 2 && votes.length > 1 && best < 1) return null
  return votes[(from + to - 1) >> 1].value
}

// One contract value per symbol, voted by every "out" deal against each leg it may have closed:
// the legs of the other side opened since that side was last flat, which hold the close's volume.
// The true leg is always among them, so its value gathers a vote from each close; a close with c
// such legs gives each a weight of 1/c.
export function contractValues(sorted: readonly Deal[], units: (volume: number) => number): Map<string, number> {
  const sides = new Map<string, Side>()
  const votes = new Map<string, Vote[]>()
  const sideOf = (symbol: string, type: string) => {
    const key = `${symbol}\u0000${type === 'buy' ? 'buy' : 'sell'}`
    let side = sides.get(key)
    if (!side) sides.set(key, (side = { units: 0, openers: [] }))
    return side
  }
  for (const deal of sorted) {
    if (deal.type === 'balance' || !deal.direction) continue
    const symbol = deal.symbol || 'UNKNOWN'
    const size = units(deal.volume)
    if (deal.direction === 'in') {
      const own = sideOf(symbol, deal.type)
      own.units += size
      own.openers.push({ type: deal.type, price: deal.price, units: size })
      continue
    }
    if (deal.direction !== 'out' && deal.direction !== 'in/out') continue
    const other = sideOf(symbol, deal.type === 'buy' ? 'sell' : 'buy')
    // an "in/out" deal's volume is more than it closes: it gives no vote
    const voting = deal.direction === 'out' && other.openers.length <= MAX_VOTERS
    const voters = voting ? other.openers.filter((o) => o.units >= size) : []
    if (voters.length > 0) {
      const list = votes.get(symbol) ?? []
      for (const o of voters) {
        const value = impliedValue(o.type, o.price, deal)
        if (value !== null) list.push({ value, weight: 1 / voters.length })
      }
      votes.set(symbol, list)
    }
    const closed = Math.min(size, other.units)
    other.units -= closed
    if (other.units <= 0) other.openers = []
    if (deal.direction === 'in/out' && size > closed) {
      const own = sideOf(symbol, deal.type)
      own.units += size - closed
      own.openers.push({ type: deal.type, price: deal.price, units: size - closed })
    }
  }
  const values = new Map<string, number>()
  for (const [symbol, list] of votes) {
    const value = agreedValue(list)
    if (value !== null) values.set(symbol, value)
  }
  return values
}
