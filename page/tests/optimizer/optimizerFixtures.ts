// Small optimizer inputs whose figures are worked out by hand in the tests.
import type { ComponentEquity, OptimizerComponent } from '../../src/optimizer/optimizerRecords'
import { DAY, trade, utc } from '../fixtures/tradeFactory'

const START = utc('2024-01-01')

// A trade closed on day `day` after the start at `hour` o'clock UTC.
function closed(ticket: number, day: number, hour: number, profit: number) {
  const closeTimeMs = START + day * DAY + hour * 3_600_000
  return trade({ ticket, profit, openTimeMs: closeTimeMs - 3_600_000, closeTimeMs })
}

export function component(key: string, deposit: number, trades: ReturnType<typeof trade>[]): OptimizerComponent {
  return { key, label: key, deposit, trades }
}

// Daily sums over days 0..3: A [100, -50, 80, 0], B [-40, 60, 0, -20], C [0, 30, -10, 70].
export const threeComponents: OptimizerComponent[] = [
  component('A', 1000, [closed(1, 0, 10, 100), closed(2, 1, 10, -50), closed(3, 2, 10, 80)]),
  component('B', 2000, [closed(4, 0, 12, -40), closed(5, 1, 12, 60), closed(6, 3, 12, -20)]),
  component('C', 1000, [closed(7, 1, 14, 30), closed(8, 2, 14, -10), closed(9, 3, 14, 50), closed(10, 3, 16, 20)]),
]

export const threeEquity: ComponentEquity = {
  t: [0, 1, 2, 3, 4, 5].map((i) => START + i * DAY),
  series: [
    [0, 100, 40, 50, 130, 130],
    [null, -40, -10, 20, 0, -20],
    [0, 0, 30, 20, 70, 90],
  ],
}

// Pearson correlations of the daily sums above, from their deviations about the means 32.5, 0 and 22.5.
export const rAB = -7000 / Math.sqrt(14675 * 5600)
export const rAC = -5225 / Math.sqrt(14675 * 3875)
export const rBC = 400 / Math.sqrt(5600 * 3875)

// One trade of `profit` per component on day c, deposit 0, so that the score of maxProfit is the weighted sum.
export function singleTradeComponents(profits: number[], deposit = 0): OptimizerComponent[] {
  return profits.map((profit, c) => component(`P${c}`, deposit, [closed(c + 1, c, 12, profit)]))
}
