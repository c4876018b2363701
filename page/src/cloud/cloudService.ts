// The cloud client with the synchronisation of backtests and portfolios built on it.
import type { ReportDb } from '../db/reportDb'
import { createBacktestSync } from './backtestSync'
import type { CloudClient } from './cloudClient'
import { createImportGuard } from './importGuard'
import { createPortfolioSync } from './portfolioSync'

export function createCloud(client: CloudClient, db: ReportDb) {
  const guard = createImportGuard()
  const backtests = createBacktestSync(client, db, guard)
  const portfolios = createPortfolioSync(client, db, backtests, guard)
  return {
    ...client,
    uploadReportToCloud: backtests.uploadReportToCloud,
    importCloudBacktest: backtests.importCloudBacktest,
    uploadPortfolioToCloud: portfolios.uploadPortfolioToCloud,
    importCloudPortfolio: portfolios.importCloudPortfolio,
    isCloudImportRunning: guard.isImporting,
  }
}

export type Cloud = ReturnType<typeof createCloud>
