import { describe, expect, it } from 'vitest'
import { prepareOptimization } from '../../src/optimizer/prepareOptimization'
import { trade } from '../fixtures/tradeFactory'
import { component, rAB, threeComponents, threeEquity } from './optimizerFixtures'

describe('prepareOptimization', () => {
  it('flattens the trades by close time, equal times in component order, then in the trades own order', () => {
    const prepared = prepareOptimization(
      [
        component('X', 0, [trade({ closeTimeMs: 30, profit: 1 }), trade({ closeTimeMs: 10, profit: 2 }), trade({ closeTimeMs: 30, profit: 3 })]),
        component('Y', 0, [trade({ closeTimeMs: 30, profit: 4 }), trade({ closeTimeMs: 20, profit: 5 })]),
      ],
      null,
    )
    expect([...prepared.flat.comp]).toEqual([0, 1, 0, 0, 1])
    expect([...prepared.flat.closeMs]).toEqual([10, 20, 30, 30, 30])
    expect([...prepared.flat.pl]).toEqual([2, 5, 1, 3, 4])
  })

  it('keeps the components and the equity and computes the correlations once', () => {
    const prepared = prepareOptimization(threeComponents, threeEquity)
    expect(prepared.components).toBe(threeComponents)
    expect(prepared.eq).toBe(threeEquity)
    expect(prepared.corr[0][1]).toBeCloseTo(rAB, 12)
    expect(prepared.flat.pl).toHaveLength(10)
  })

  it('reads null equity values as 0', () => {
    const prepared = prepareOptimization(threeComponents, threeEquity)
    expect([...prepared.eqFull!.series[1]]).toEqual([0, -40, -10, 20, 0, -20])
  })

  it('has no equity for the search without equity', () => {
    const prepared = prepareOptimization(threeComponents, null)
    expect(prepared.eq).toBeNull()
    expect(prepared.eqFull).toBeNull()
    expect(prepared.eqSearch).toBeNull()
  })

  it.each<[number, number, number[]]>([
    [6000, 6000, [0, 1, 2]],
    [6001, 3001, [0, 2, 4]],
    [12001, 4001, [0, 3, 6]],
    // the last index, 12001, is no multiple of 3 and is left out: the search ends at index 12000
    [12002, 4001, [0, 3, 6]],
  ])('%d equity points give the search %d points per series', (points, searchPoints, firstIndexes) => {
    const t = Array.from({ length: points }, (_, i) => i)
    const series = [t, t.map((i) => 0 - i)]
    const prepared = prepareOptimization([component('X', 0, []), component('Y', 0, [])], { t, series })
    expect(prepared.eqFull!.length).toBe(points)
    const search = prepared.eqSearch!
    expect(search.length).toBe(searchPoints)
    expect(search.series.map((s) => s.length)).toEqual([searchPoints, searchPoints])
    expect([...search.series[0].subarray(0, 3)]).toEqual(firstIndexes)
    expect([...search.series[1].subarray(0, 3)]).toEqual(firstIndexes.map((i) => 0 - i))
    expect(search.series[0][searchPoints - 1]).toBe((searchPoints - 1) * (firstIndexes[1] - firstIndexes[0]))
  })
})
