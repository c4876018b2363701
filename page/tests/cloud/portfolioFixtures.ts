// A backtest with three trades and a funding deal, for the portfolio upload tests.
import type { ParsedReport } from '../../src/reports/reportRecords'
import type { Deal } from '../../src/stats/records'
import { parsedReport } from '../support/storedReports'

export function leg(fields: Partial<Deal> & Pick<Deal, 'dealId' | 'timeMs'>): Deal {
  return {
    orderId: fields.dealId,
    symbol: 'EURUSD',
    type: 'buy',
    direction: 'in',
    volume: 0.1,
    price: 1.1,
    commission: 0,
    swap: 0,
    profit: 0,
    balance: 0,
    comment: null,
    ...fields,
  }
}

const at = (day: number, hour: number) => Date.UTC(2024, 0, day, hour)

// Trades by comment: A opens 2 and closes with 3 (net 17.5), B 4 -> 5 (net -24), A 6 -> 7 (net -33).
export function gridDeals(): Deal[] {
  return [
    leg({ seq: 1, dealId: 1, orderId: 0, timeMs: at(1, 0), symbol: null, type: 'balance', direction: '', volume: 0, price: 0, profit: 5000, balance: 5000, comment: 'initial' }),
    leg({ seq: 2, dealId: 2, timeMs: at(2, 10), commission: -1, comment: 'A' }),
    leg({ seq: 3, dealId: 3, timeMs: at(2, 15), type: 'sell', direction: 'out', price: 1.102, commission: -1, swap: -0.5, profit: 20, balance: 5017.5, comment: 'tp' }),
    leg({ seq: 4, dealId: 4, timeMs: at(3, 9), type: 'sell', volume: 0.2, commission: -2, comment: 'B' }),
    leg({ seq: 5, dealId: 5, timeMs: at(3, 12), direction: 'out', volume: 0.2, price: 1.101, commission: -2, profit: -20, balance: 4993.5, comment: 'sl' }),
    leg({ seq: 6, dealId: 6, timeMs: at(4, 8), type: 'sell', commission: -1, comment: 'A' }),
    leg({ seq: 7, dealId: 7, timeMs: at(4, 20), direction: 'out', price: 1.103, commission: -1, swap: -1, profit: -30, balance: 4960.5, comment: 'sl' }),
  ]
}

export function gridReport(deals: Deal[] = gridDeals()): ParsedReport {
  const base = parsedReport(deals, {
    history_quality: 99,
    initial_deposit: 5000,
    total_trades: 3,
    total_net_profit: -39.5,
    profit_factor: null,
  })
  return {
    ...base,
    meta: { ...base.meta, expert: 'Grid', dateFrom: '2024-01-01', dateTo: '2024-06-30', deposit: 5000, inputs: { Step: '20' } },
  }
}
