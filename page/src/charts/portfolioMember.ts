import type { Trade } from '../stats/records'

// One backtest of a portfolio as the equity chart draws it: a curve of its own trades' profit from
// its own deposit, in its colour.
export interface PortfolioMember {
  name: string
  color: string
  deposit: number
  trades: Trade[]
}
