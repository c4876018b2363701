import { describe, expect, it } from 'vitest'
import { parseMt5Report } from '../../src/reports/mt5Report'
import { pairDeals } from '../../src/stats/pairing'
import { computeStats } from '../../src/stats/stats'
import { largeMt5Report } from '../fixtures/largeMt5Report'

describe('the generated large report', () => {
  it('parses into exactly the generated deals and pairs them', () => {
    const report = parseMt5Report(largeMt5Report(401))
    expect(report.ok).toBe(true)
    expect(report.deals).toHaveLength(401)
    expect(report.meta.deposit).toBe(100000)
    expect(report.deals.map((d) => d.seq)).toEqual(Array.from({ length: 401 }, (_, i) => i + 1))
    const trades = pairDeals(report.deals)
    expect(trades).toHaveLength(200)
    const stats = computeStats(trades, report.meta.deposit ?? 0)
    expect(stats.trades).toBe(200)
    // Each pair pays 0.50 on both deals.
    let net = 0
    for (let k = 0; k < 200; k++) net += ((k * 37) % 200) - 90 - 1
    expect(stats.netProfit).toBe(Math.round(net * 100) / 100)
    expect([...stats.bySymbol.keys()]).toEqual(['EURUSD', 'GBPUSD', 'USDJPY'])
  })
})
