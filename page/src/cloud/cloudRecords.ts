// The cloud service's records, field names as the service writes them.

// The answer of "/auth/me", kept whole; the page reads user.email.
export type CloudAccountInfo = Record<string, unknown> & { user?: { email?: unknown } }

export interface CloudBacktestSummary {
  cloud_id: number
  name: string | null
  ea_name: string | null
  source_type: string
  symbols: string[]
  timeframe: string | null
  period_from: string | null
  period_to: string | null
  total_net_profit: number | null
  gross_profit: number | null
  gross_loss: number | null
  profit_factor: number | null
  profit_trades: number | null
  loss_trades: number | null
  total_trades: number | null
  balance_dd_max: number | null
  balance_dd_max_pct: number | null
}

export interface CloudPortfolioSummary {
  cloud_id: number
  name: string
  description: string | null
  items_count: number
  net_profit: number | null
  gross_profit: number | null
  gross_loss: number | null
  trades: number | null
  wins: number | null
}

export interface CloudRelease {
  version: string
  pub_date: string
  notes?: string
}

export type CloudResults = Record<string, number | null>

export interface CloudBacktestSettings {
  ea_name: string | null
  broker: string | null
  timeframe: string | null
  period_from: string | null
  period_to: string | null
  inputs: Record<string, string> | null
}

export interface CloudDeal {
  deal_num: number | null
  symbol: string | null
  type: string
  direction: string
  volume: number
  price: number
  order_num: number | null
  commission: number
  swap: number
  profit: number
  balance: number
  comment: string | null
  time: string
}

export interface CloudBacktestUpload {
  name: string | null
  source_type: 'mt4' | 'mt5'
  content_hash: string
  settings: CloudBacktestSettings
  results: CloudResults
  deals: CloudDeal[]
}

export interface CloudUploadResult {
  cloud_id: number
  duplicate: boolean
}

// A downloaded backtest as it arrived: every part is checked before it is stored.
export interface CloudBacktest {
  cloud_id: number
  name?: unknown
  source_type?: unknown
  settings?: unknown
  results?: unknown
  deals?: unknown
}

export interface CloudPortfolioItem {
  cloud_backtest_id: number
  multiplier: number
  sort_order: number
}

export interface CloudPortfolioUpload {
  name: string
  description: string | null
  content_hash: string
  items: CloudPortfolioItem[]
}

// A downloaded portfolio as it arrived; its items are checked before any member is imported.
export interface CloudPortfolio {
  cloud_id: number
  name?: unknown
  description?: unknown
  items?: unknown
}

// Where a portfolio upload or import stands: item from 1 of total.
export interface CloudProgress {
  item: number
  total: number
  name: string
}
