import { describe, expect, it } from 'vitest'
import { useDashboardRecon } from '../../src/dashboard/dashboardRecon'
import type { EquityResult } from '../../src/charts/storedRecon'

const result: EquityResult = {
  points: [[1704189600000, 10000, 9990.5]],
  bars: 60,
  max_eq_dd: 12.5,
  max_eq_dd_pct: 0.125,
  min_equity: 9987.5,
  quality_pct: 100,
  bars_covered: 60,
  bars_expected: 60,
}

describe("a dashboard's reconstruction", () => {
  it('keeps and writes the whole result only under the default settings', () => {
    let defaults = false
    const written: string[] = []
    const recon = useDashboardRecon(
      () => defaults,
      async (text) => written.push(text),
    )
    recon.store(result)
    expect([recon.full.value, recon.summary.value, written]).toEqual([null, null, []])
    defaults = true
    recon.store(result)
    expect(recon.full.value).toBe(result)
    expect(recon.summary.value).toEqual({ dd: 12.5, pct: 0.125, quality: 100 })
    expect(written.map((t) => JSON.parse(t))).toEqual([result])
  })

  it('shows a summary under any settings and shrugs off a failed write', async () => {
    const recon = useDashboardRecon(
      () => true,
      async () => {
        throw new Error('disk full')
      },
    )
    recon.show({ dd: 1, pct: 2, quality: 3 })
    expect(recon.summary.value).toEqual({ dd: 1, pct: 2, quality: 3 })
    recon.store(result)
    await Promise.resolve()
    expect(recon.full.value).toBe(result)
  })
})
