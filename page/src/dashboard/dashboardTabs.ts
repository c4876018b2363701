// The dashboards' tabs, in order.
export type DashboardTab = 'overview' | 'equity' | 'ta' | 'trades' | 'corr' | 'mc'

export const dashboardTabs: readonly { key: DashboardTab; labelKey: string }[] = Object.freeze([
  { key: 'overview', labelKey: 'dashboard.tabOverview' },
  { key: 'equity', labelKey: 'dashboard.tabEquity' },
  { key: 'ta', labelKey: 'dashboard.tabTradeAnalysis' },
  { key: 'trades', labelKey: 'dashboard.tabTrades' },
  { key: 'corr', labelKey: 'dashboard.tabCorrelation' },
  { key: 'mc', labelKey: 'dashboard.tabMonteCarlo' },
])
