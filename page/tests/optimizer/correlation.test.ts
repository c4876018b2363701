import { describe, expect, it } from 'vitest'
import { dailyCorrelationMatrix, pearsonCorrelation } from '../../src/optimizer/correlation'
import { DAY, trade } from '../fixtures/tradeFactory'
import { component, rAB, rAC, rBC, threeComponents } from './optimizerFixtures'

describe('pearsonCorrelation', () => {
  it.each<[string, number[], number[], number]>([
    ['identical rising lists', [1, 2, 3], [1, 2, 3], 1],
    ['opposite lists', [1, 2, 3, 4], [8, 6, 4, 2], -1],
    // deviations [-1, 0, 1] and [-1, 2, -1]: covariance 0
    ['uncorrelated lists', [1, 2, 3], [1, 4, 1], 0],
    // deviations [-1.5, -0.5, 0.5, 1.5] and [-1, -1, 1, 1]: cov 4, vx 5, vy 4
    ['a partial correlation', [1, 2, 3, 4], [0, 0, 2, 2], 4 / Math.sqrt(20)],
    ['fewer than three values', [1, 2], [2, 1], 0],
    ['no values', [], [], 0],
    ['a constant list', [5, 5, 5], [1, 2, 3], 0],
  ])('%s', (_name, x, y, expected) => {
    expect(pearsonCorrelation(x, y)).toBeCloseTo(expected, 12)
  })
})

describe('dailyCorrelationMatrix', () => {
  it('correlates the daily sums of three components on the days any of them closed a trade', () => {
    const m = dailyCorrelationMatrix(threeComponents)
    const expected = [
      [1, rAB, rAC],
      [rAB, 1, rBC],
      [rAC, rBC, 1],
    ]
    m.forEach((row, i) => row.forEach((v, j) => expect(v).toBeCloseTo(expected[i][j], 12)))
    expect(m[0][1]).toBe(m[1][0])
  })

  it('leaves out days on which no component closed a trade and days by UTC', () => {
    // Days 0, 1, 5 only (day 2-4 empty): X [1, 2, 3], Y [3, 2, 1] give -1; a gap day would give other figures.
    const at = (day: number, hourMs = 0) => day * DAY + hourMs
    const x = component('X', 0, [trade({ closeTimeMs: at(0), profit: 1 }), trade({ closeTimeMs: at(1), profit: 2 }), trade({ closeTimeMs: at(5), profit: 3 })])
    // Two trades on day 0 late in the day add up; the one at the very start of day 1 belongs to day 1.
    const y = component('Y', 0, [
      trade({ closeTimeMs: at(0, 1000), profit: 1 }),
      trade({ closeTimeMs: at(1) - 1, profit: 2 }),
      trade({ closeTimeMs: at(1), profit: 2 }),
      trade({ closeTimeMs: at(5, 5000), profit: 1 }),
    ])
    expect(dailyCorrelationMatrix([x, y])[0][1]).toBeCloseTo(-1, 12)
  })

  it('gives 1 on the diagonal and 0 for a component without trades', () => {
    const empty = component('E', 0, [])
    expect(dailyCorrelationMatrix([threeComponents[0], empty])).toEqual([
      [1, 0],
      [0, 1],
    ])
    expect(dailyCorrelationMatrix([])).toEqual([])
  })
})
