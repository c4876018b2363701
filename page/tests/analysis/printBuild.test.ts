// The printed list built in slices comes out as the whole list built at once, hands its blocks
// over in more than one slice with its progress rising to the end, and stops when told.
import { describe, expect, it } from 'vitest'
import { printColumnWidths, printTradeBlocks, printTradeRows, printTradeRuns, type PrintTradeCell } from '../../src/analysis/pdfTrades'
import { buildPrintTrades } from '../../src/analysis/printBuild'
import type { Trade } from '../../src/stats/records'
import { trade } from './tradeFixture'

const day0 = Date.UTC(2024, 0, 2)

function trades(n: number): Trade[] {
  return Array.from({ length: n }, (_, i) => ({
    ...trade(i % 3 ? 'buy' : 'sell', day0 + i * 3_600_000, day0 + i * 3_600_000 + 60_000, (i % 7) - 3),
    ticket: i + 1,
    symbol: i % 2 ? 'EURUSD' : 'XAUUSD',
    openPrice: 1 + i / 10_000,
  }))
}

async function build(list: Trade[], withSymbol: boolean, alive = () => true) {
  const blocks: PrintTradeCell[][][] = []
  const progress: number[] = []
  let widths: number[] = []
  let handovers = 0
  const whole = await buildPrintTrades(list, { normPlMap: new Map([[2, 99.5]]) }, withSymbol, {
    alive,
    progress: (done, total) => progress.push(total > 0 ? done / total : 1),
    widths: (w) => (widths = w),
    blocks: (more) => {
      handovers++
      blocks.push(...more)
    },
  })
  return { whole, blocks, widths, progress, handovers }
}

describe('the printed list built in slices', () => {
  it.each([0, 1, 60, 61, 400])('gives the blocks of the whole list at once for %i trades', async (n) => {
    for (const withSymbol of [true, false]) {
      const list = trades(n)
      const rows = printTradeRows(list, { normPlMap: new Map([[2, 99.5]]) }, withSymbol)
      const widths = printColumnWidths(rows, withSymbol)
      const got = await build(list, withSymbol)
      expect(got.whole).toBe(true)
      expect(got.widths).toEqual(widths)
      expect(got.blocks).toEqual(printTradeBlocks(rows.map((r) => printTradeRuns(r, widths))))
      expect(got.progress.at(-1)).toBe(1)
      expect([...got.progress].sort((a, b) => a - b)).toEqual(got.progress)
    }
  })

  it('hands a long list over in several slices', async () => {
    const got = await build(trades(3000), true)
    expect(got.handovers).toBeGreaterThan(1)
    expect(got.blocks.flat()).toHaveLength(3000)
  })

  it('stops at the next slice once it is no longer wanted', async () => {
    let turns = 0
    const got = await build(trades(3000), true, () => ++turns < 2)
    expect(got.whole).toBe(false)
    expect(got.blocks.flat().length).toBeLessThan(3000)
  })
})
