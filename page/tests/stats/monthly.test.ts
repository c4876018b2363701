import { describe, expect, it } from 'vitest'
import { monthlyTable } from '../../src/stats/monthly'
import type { MonthBucket } from '../../src/stats/records'
import { computeStats } from '../../src/stats/stats'
import { trade, utc } from '../fixtures/tradeFactory'

function bucket(pl: number): MonthBucket {
  return { pl, win: 0, loss: 0 }
}

const nulls = (n: number) => new Array<null>(n).fill(null)

describe('monthlyTable', () => {
  it('lays months out by year, newest year first, rounding as it adds', () => {
    const byMonth = new Map([
      ['2023-11', bucket(10.125)],
      ['2024-01', bucket(5)],
      ['2023-12', bucket(-2.5)],
      ['2024-03', bucket(1.1)],
    ])
    expect(monthlyTable(byMonth)).toEqual([
      { year: 2024, months: [5, null, 1.1, ...nulls(9)], ytd: 6.1 },
      { year: 2023, months: [...nulls(10), 10.13, -2.5], ytd: 7.63 },
    ])
  })

  it('answers no rows for no months', () => {
    expect(monthlyTable(new Map())).toEqual([])
  })

  it('leaves months without opened trades null, not 0', () => {
    const trades = [
      trade({ ticket: 1, openTimeMs: utc('2024-01-31 23:00'), closeTimeMs: utc('2024-02-01 02:00'), profit: 12.5 }),
      trade({ ticket: 2, openTimeMs: utc('2024-03-15'), closeTimeMs: utc('2024-03-16'), profit: 0 }),
      trade({ ticket: 3, openTimeMs: utc('2024-03-20'), closeTimeMs: utc('2024-03-21'), profit: -2.25 }),
    ]
    const [row] = monthlyTable(computeStats(trades, 1000).byMonth)
    expect(row).toEqual({ year: 2024, months: [12.5, null, -2.25, ...nulls(9)], ytd: 10.25 })
  })
})
