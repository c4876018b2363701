import type { Trade } from '../../src/stats/records'
import { trade as tradeRecord } from '../fixtures/tradeFactory'

let next = 1

// A trade at the given UTC times (Date.UTC arguments) with the given profit.
export function trade(type: 'buy' | 'sell', open: number, close: number, profit: number, extra: Partial<Trade> = {}): Trade {
  return tradeRecord({
    ticket: next++,
    type,
    openTimeMs: open,
    openPrice: 1.1,
    closeTimeMs: close,
    closePrice: 1.2,
    volume: 0.1,
    profit,
    profitRaw: profit,
    ...extra,
  })
}

export const H = 3_600_000
