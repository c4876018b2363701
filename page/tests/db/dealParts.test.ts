// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { dealParts } from '../../src/db/dealRows'
import { numberedDeals } from '../support/storedReports'

function sizeOf(part: { query: string; values?: readonly unknown[] }[]): number {
  return part.reduce((n, s) => n + s.query.length + JSON.stringify(s.values).length, 0)
}

describe('dealParts', () => {
  it.each([
    [0, 1, []],
    [1, 1, [[1]]],
    [60, 1, [[60]]],
    [61, 1, [[60], [1]]],
    [121, 1, [[60], [60], [1]]],
    [121, 1e9, [[60, 60, 1]]],
  ])('cuts %i deals at %i bytes into parts of slices %j', (count, bytes, slices) => {
    const parts = [...dealParts(numberedDeals(count), 'k', bytes)]
    expect(parts.map((p) => p.map((s) => ((s.values?.length ?? 2) - 2) / 14))).toEqual(slices)
  })

  it('keeps the order of the deals and closes a part once it reaches the size', () => {
    const deals = numberedDeals(1000)
    const slice = sizeOf([...dealParts(deals.slice(0, 60), 'k', 1e9)][0])
    const parts = [...dealParts(deals, 'k', 3 * slice)]
    expect(parts.length).toBeGreaterThan(4)
    for (const part of parts.slice(0, -1)) {
      expect(sizeOf(part)).toBeGreaterThanOrEqual(3 * slice)
      expect(sizeOf(part.slice(0, -1))).toBeLessThan(3 * slice)
    }
    const ids = parts.flat().flatMap((s) => (s.values ?? []).slice(0, -2).filter((_, i) => i % 14 === 1))
    expect(ids).toEqual(deals.map((d) => d.dealId))
  })
})
