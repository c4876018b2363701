// Records of the statistics engine: deals, trades, analysis settings and the figures measured over trades.

export interface Deal {
  seq?: number
  dealId: number
  orderId: number
  timeMs: number
  symbol: string | null
  type: string
  direction: string
  volume: number
  price: number
  commission: number
  swap: number
  profit: number
  balance: number
  comment: string | null
}

export interface Trade {
  ticket: number
  symbol: string
  type: string
  openTimeMs: number
  openPrice: number
  closeTimeMs: number
  closePrice: number
  volume: number
  commission: number
  swap: number
  profit: number
  profitRaw: number
  commentOpen: string | null
  commentClose: string | null
  // orders trades that close at the same time: the closing deal's id, or a merged list's position
  closeSeq?: number
}

export interface TimeRange {
  from: number
  to: number
}

// Field order is part of the stored format: the JSON text is compared with that of the defaults.
export interface AnalysisSettings {
  customBalance: number | null
  symbols: string[] | null
  dateFrom: string | null
  dateTo: string | null
  days: number[] | null
  timeRanges: TimeRange[] | null
  lotNormalize: boolean
  defaultLot: number | null
  comments: string[] | null
  commentSearch: string | null
}

export interface PlBucket {
  win: number
  loss: number
  count: number
}

export interface MonthBucket {
  pl: number
  win: number
  loss: number
}

export interface SymbolStats {
  symbol: string
  trades: number
  wins: number
  losses: number
  winRate: number
  netProfit: number
  grossProfit: number
  grossLoss: number
  profitFactor: number
  avgWin: number
  avgLoss: number
}

export interface BalancePoint {
  timeMs: number
  balance: number
}

export interface TradeStats {
  trades: number
  wins: number
  losses: number
  winRate: number
  netProfit: number
  grossProfit: number
  grossLoss: number
  profitFactor: number
  avgWin: number
  avgLoss: number
  maxWin: number
  maxLoss: number
  expectedPl: number
  maxDd: number
  maxDdPct: number
  recoveryFactor: number
  returnPct: number
  finalBalance: number
  winsLossesRatio: number
  payoutRatio: number
  maxConsecWins: number
  maxConsecWinsProfit: number
  maxConsecLosses: number
  maxConsecLossesLoss: number
  avgConsecWins: number
  avgConsecLosses: number
  stagnationDays: number
  shortTrades: number
  shortWonPct: number
  longTrades: number
  longWonPct: number
  periodDays: number
  yearlyAvgProfit: number
  monthlyAvgProfit: number
  cagrPct: number
  equityCurve: BalancePoint[]
  byHour: PlBucket[]
  byWeekday: PlBucket[]
  byMonth: Map<string, MonthBucket>
  bySymbol: Map<string, SymbolStats>
  normPlMap: Map<number, number>
  normVolMap: Map<number, number>
}

export interface MonthlyRow {
  year: number
  months: (number | null)[]
  ytd: number
}

// Key order is the stored JSON order.
export interface ListStats {
  pl: number
  trades: number
  winRate: number
  pf: number
  stability: number
  symmetry: number
  ddUsd: number
  ddPct: number
  wlRatio: number
  retDd: number
  avgWin: number
  avgLoss: number
}
