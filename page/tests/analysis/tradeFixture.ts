import type { Trade } from '../../src/stats/records'

let next = 1

// A trade at the given UTC times (Date.UTC arguments) with the given profit.
export function trade(type: 'buy' | 'sell', open: number, close: number, profit: number, extra: Partial<Trade> = {}): Trade {
  return {
    ticket: next++,
    symbol: 'EURUSD',
    type,
    openTimeMs: open,
    openPrice: 1.1,
    closeTimeMs: close,
    closePrice: 1.2,
    volume: 0.1,
    commission: 0,
    swap: 0,
    profit,
    profitRaw: profit,
    commentOpen: null,
    commentClose: null,
    ...extra,
  }
}

export const H = 3_600_000
