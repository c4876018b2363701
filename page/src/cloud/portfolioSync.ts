// A whole portfolio between the database and the cloud. A cloud portfolio names cloud backtests
// only: plain members are their linked backtests, filtered members are uploaded as backtests of
// their own; the import finds each member locally by its link or imports it.
import type { PortfolioItemInput } from '../db/dbRecords'
import type { ReportDb } from '../db/reportDb'
import type { BacktestSync } from './backtestSync'
import { requireApiKey } from './backtestSync'
import type { CloudClient } from './cloudClient'
import type { CloudPortfolioItem, CloudProgress, CloudUploadResult } from './cloudRecords'
import { isWholeNumber, numberText } from './cloudValues'
import { backtestLabel, buildComponentUpload, componentName } from './componentUpload'
import type { ImportGuard } from './importGuard'
import { sha256Hex } from './sha256'

export type PortfolioSyncDb = Pick<
  ReportDb,
  | 'getReport'
  | 'getDeals'
  | 'listReports'
  | 'listPortfolios'
  | 'listPortfolioItems'
  | 'createPortfolio'
  | 'deletePortfolio'
  | 'setPortfolioCloudId'
>
export type PortfolioSyncClient = Pick<CloudClient, 'hasApiKey' | 'postBacktest' | 'postPortfolio' | 'getCloudPortfolio'>

export type OnProgress = (progress: CloudProgress) => void

// The description does not enter the hash.
export function portfolioContentHash(name: string, items: CloudPortfolioItem[]): string {
  return sha256Hex(`${name}|${items.map((i) => `${i.cloud_backtest_id}*${numberText(i.multiplier)}`).join(',')}`)
}

// Every item of a downloaded portfolio, checked before any member is imported.
function cloudItems(cloudId: number, value: unknown): CloudPortfolioItem[] {
  if (!Array.isArray(value)) throw new Error(`cloud portfolio #${cloudId}: the items are not a list`)
  return value.map((raw, i) => {
    const item = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>
    const { cloud_backtest_id: id, multiplier, sort_order: order } = item
    const readable =
      isWholeNumber(id) &&
      id >= 0 &&
      typeof multiplier === 'number' &&
      Number.isFinite(multiplier) &&
      multiplier > 0 &&
      isWholeNumber(order)
    if (!readable) throw new Error(`cloud portfolio #${cloudId}: item ${i + 1} is not readable`)
    return { cloud_backtest_id: id, multiplier, sort_order: order }
  })
}

export function createPortfolioSync(
  client: PortfolioSyncClient,
  db: PortfolioSyncDb,
  backtests: BacktestSync,
  guard: ImportGuard,
) {
  async function uploadPortfolioToCloud(portfolioId: number, onProgress?: OnProgress): Promise<CloudUploadResult> {
    await requireApiKey(client)
    const portfolio = (await db.listPortfolios()).find((p) => p.id === portfolioId)
    if (!portfolio) throw new Error(`Portfolio #${portfolioId} not found`)
    const items = (await db.listPortfolioItems())
      .filter((i) => i.portfolio_id === portfolioId)
      .sort((a, b) => a.sort_order - b.sort_order)
    if (items.length === 0) throw new Error(`${portfolio.name}: portfolio is empty`)
    const sameReport = new Map<number, number>()
    for (const item of items) sameReport.set(item.report_id, (sameReport.get(item.report_id) ?? 0) + 1)

    const members: CloudPortfolioItem[] = []
    for (const [i, item] of items.entries()) {
      const report = await db.getReport(item.report_id)
      if (!report) throw new Error(`Report #${item.report_id} not found locally`)
      const filtered = item.filter_kind !== null
      const name = filtered ? componentName(report, item.filter_value) : backtestLabel(report)
      onProgress?.({ item: i + 1, total: items.length, name })
      let cloudId: number
      if (filtered) {
        const upload = await buildComponentUpload(report, await db.getDeals(report.id), item, sameReport.get(report.id) ?? 1)
        cloudId = (await client.postBacktest(upload)).cloud_id
      } else {
        cloudId = report.cloud_id ?? (await backtests.uploadReportToCloud(report.id)).cloud_id
      }
      members.push({ cloud_backtest_id: cloudId, multiplier: item.multiplier, sort_order: item.sort_order })
    }

    const answer = await client.postPortfolio({
      name: portfolio.name,
      description: portfolio.description,
      content_hash: portfolioContentHash(portfolio.name, members),
      items: members,
    })
    await db.setPortfolioCloudId(portfolioId, answer.cloud_id)
    return answer
  }

  // The local backtest linked to the cloud id, the one created first when several are.
  async function linkedReport(cloudId: number): Promise<number | undefined> {
    let found: number | undefined
    for (const r of await db.listReports()) if (r.cloud_id === cloudId) found = r.id
    return found
  }

  // A member as the library holds it now: found by its link, else taken from an import of it
  // under way elsewhere on the page, else imported here.
  async function memberReport(cloudId: number): Promise<number> {
    const found = await linkedReport(cloudId)
    if (found !== undefined) return found
    const underWay = guard.importUnderWay('backtest', cloudId)
    if (underWay) {
      const id = await underWay.catch(() => undefined)
      if (typeof id === 'number') return id
      const linked = await linkedReport(cloudId)
      if (linked !== undefined) return linked
    }
    return backtests.importCloudBacktest(cloudId)
  }

  // A failure leaves no portfolio; the members imported so far stay as linked backtests (the user
  // may already use them), and a repeated import finds them by their link.
  function importCloudPortfolio(cloudId: number, onProgress?: OnProgress): Promise<number> {
    return guard.guarded('portfolio', cloudId, async () => {
      const cloud = await client.getCloudPortfolio(cloudId)
      const name = typeof cloud.name === 'string' ? cloud.name : ''
      const items = cloudItems(cloud.cloud_id, cloud.items)
      if (items.length === 0) throw new Error(`${name}: portfolio is empty`)
      const kept: PortfolioItemInput[] = []
      for (const [i, item] of items.entries()) {
        onProgress?.({ item: i + 1, total: items.length, name: `#${item.cloud_backtest_id}` })
        const reportId = await memberReport(item.cloud_backtest_id)
        kept.push({ reportId, multiplier: item.multiplier, sortOrder: item.sort_order })
      }
      const description = typeof cloud.description === 'string' ? cloud.description : null
      const id = await db.createPortfolio(name, description, kept)
      try {
        await db.setPortfolioCloudId(id, cloud.cloud_id)
      } catch (e) {
        await db.deletePortfolio(id).catch(() => undefined)
        throw e
      }
      return id
    })
  }

  return { uploadPortfolioToCloud, importCloudPortfolio }
}
