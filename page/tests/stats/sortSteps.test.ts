import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { keyOrderSteps } from '../../src/stats/keyOrder'
import { runSteps, sortSteps } from '../../src/stats/sortSteps'

interface Keyed {
  key: number
  at: number
}

const byKey = (a: Keyed, b: Keyed) => a.key - b.key

// Runs of 16 keys each in order, every pair of runs in order, but the pairs out of order: as the
// close times of trades listed by their opening are.
function pairsOutOfOrder(): number[] {
  const run = (from: number) => Array.from({ length: 16 }, (_, i) => from + i)
  return [...run(0), ...run(50), ...run(20), ...run(70)]
}

// Keys in order, in reverse, nearly in order (a few swapped), at random with many ties, and runs of
// 16 each in order, in another order.
const lists = fc.oneof(
  fc.array(fc.integer({ min: 0, max: 20 }), { maxLength: 300 }),
  fc.array(fc.integer({ min: 0, max: 5000 }), { maxLength: 300 }).map((keys) => keys.sort((a, b) => a - b)),
  fc.array(fc.integer({ min: 0, max: 5000 }), { maxLength: 300 }).map((keys) => keys.sort((a, b) => b - a)),
  fc
    .tuple(fc.array(fc.integer({ min: 0, max: 5000 }), { minLength: 2, maxLength: 300 }), fc.array(fc.nat(), { maxLength: 4 }))
    .map(([keys, swaps]) => {
      keys.sort((a, b) => a - b)
      for (const s of swaps) {
        const i = s % (keys.length - 1)
        ;[keys[i], keys[i + 1]] = [keys[i + 1], keys[i]]
      }
      return keys
    }),
  fc
    .array(fc.array(fc.integer({ min: 0, max: 5000 }), { minLength: 16, maxLength: 16 }), { maxLength: 12 })
    .map((blocks) => blocks.flatMap((block) => block.sort((a, b) => a - b))),
)

describe('sortSteps', () => {
  it('orders any list as the stable sort of the whole list does', () => {
    fc.assert(
      fc.property(lists, (keys) => {
        const items = keys.map((key, at) => ({ key, at }))
        expect(runSteps(sortSteps(items, byKey))).toEqual([...items].sort(byKey))
      }),
      { seed: 9802, numRuns: 400 },
    )
  })

  it('orders runs that stand in order in pairs while the pairs do not', () => {
    const items = pairsOutOfOrder().map((key, at) => ({ key, at }))
    expect(runSteps(sortSteps(items, byKey))).toEqual([...items].sort(byKey))
  })

  // A list in order is seen once and copied, not merged pass after pass.
  it.each([
    ['in order', (k: number) => k, 1],
    ['in reverse', (k: number) => -k, 11],
  ])('compares a list of 40,000 %s about as often as a sort that knows it', (_, key, passes) => {
    const items = Array.from({ length: 40_000 }, (_, k) => ({ key: key(k), at: k }))
    let compared = 0
    const sorted = runSteps(sortSteps(items, (a, b) => (compared++, byKey(a, b))))
    expect(sorted).toEqual([...items].sort(byKey))
    // the runs' own sorts, then each pass's merges
    expect(compared).toBeLessThanOrEqual(items.length * (1 + passes))
  })

  it('orders positions by their keys, the first key first, then the next, then the position', () => {
    const pairs = fc.array(fc.tuple(fc.integer({ min: 0, max: 30 }), fc.integer({ min: 0, max: 3 })), { maxLength: 300 })
    fc.assert(
      fc.property(pairs, (keys) => {
        const first = Float64Array.from(keys, (k) => k[0])
        const second = Float64Array.from(keys, (k) => k[1])
        const expected = keys.map((_, i) => i).sort((a, b) => first[a] - first[b] || second[a] - second[b])
        expect([...runSteps(keyOrderSteps([first, second], keys.length))]).toEqual(expected)
      }),
      { seed: 9804, numRuns: 400 },
    )
  })

  it('orders positions of runs that stand in order in pairs while the pairs do not', () => {
    const keys = pairsOutOfOrder()
    const expected = keys.map((_, i) => i).sort((a, b) => keys[a] - keys[b])
    expect([...runSteps(keyOrderSteps([Float64Array.from(keys)], keys.length))]).toEqual(expected)
  })
})
