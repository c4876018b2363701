import { describe, expect, it } from 'vitest'
import { rowWindow } from '../../src/kit/rowWindow'

const even = () => 40

describe('the drawn rows of a long table', () => {
  it.each([
    // count, top, bottom, margin -> start, end, before, after
    [0, 0, 800, 200, 0, 0, 0, 0],
    [10, 0, 800, 200, 0, 10, 0, 0],
    [5000, 0, 800, 200, 0, 25, 0, 4975 * 40],
    [5000, 4000, 4800, 200, 95, 125, 95 * 40, 4875 * 40],
    [5000, 199_000, 199_800, 200, 4970, 5000, 4970 * 40, 0],
    // a screen below the table's end: nothing drawn, every row above
    [100, 9000, 9800, 200, 100, 100, 4000, 0],
    // a table below the screen: nothing drawn, every row below
    [100, -2000, -1200, 200, 0, 0, 0, 4000],
  ])('of %i rows seen from %i to %i with a margin of %i', (count, top, bottom, margin, start, end, before, after) => {
    expect(rowWindow(count, even, top, bottom, margin)).toEqual({ start, end, before, after })
  })

  it('keeps the total height with rows of their own heights', () => {
    const heightOf = (i: number): number => (i % 10 === 0 ? 240 : 40)
    const total = Array.from({ length: 1000 }, (_, i) => heightOf(i)).reduce((a, b) => a + b)
    for (const top of [0, 3000, 20_000, 47_000]) {
      const w = rowWindow(1000, heightOf, top, top + 700, 300)
      let drawn = 0
      for (let i = w.start; i < w.end; i++) drawn += heightOf(i)
      expect(w.before + drawn + w.after).toBe(total)
      expect(w.before).toBeLessThanOrEqual(Math.max(0, top - 300))
      expect(w.before + drawn).toBeGreaterThanOrEqual(Math.min(total, top + 1000))
    }
  })
})
