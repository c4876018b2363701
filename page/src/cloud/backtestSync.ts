// One backtest between the database and the cloud: upload and link, import as a new linked backtest.
import type { ReportDb } from '../db/reportDb'
import { readWholeReport } from '../db/wholeReport'
import { listFiguresText } from '../stats/listStatsInSlices'
import { buildBacktestUpload } from './backtestUpload'
import { cloudBacktestToParsed } from './backtestImport'
import type { CloudClient } from './cloudClient'
import { CloudError } from './cloudError'
import type { CloudUploadResult } from './cloudRecords'
import type { ImportGuard } from './importGuard'

export type BacktestSyncDb = Pick<
  ReportDb,
  'getReport' | 'getDeals' | 'insertReport' | 'renameReport' | 'deleteReport' | 'setReportCloudId'
>
export type BacktestSyncClient = Pick<CloudClient, 'hasApiKey' | 'postBacktest' | 'getCloudBacktest'>

// Nothing is sent without a key.
export async function requireApiKey(client: Pick<CloudClient, 'hasApiKey'>): Promise<void> {
  if (!(await client.hasApiKey())) throw new CloudError('unauthorized', 'No API key stored')
}

export function createBacktestSync(client: BacktestSyncClient, db: BacktestSyncDb, guard: ImportGuard) {
  async function uploadReportToCloud(reportId: number): Promise<CloudUploadResult> {
    await requireApiKey(client)
    const { report, deals } = await readWholeReport(db, reportId)
    // a duplicate answer names the copy the service already holds: that is the link
    const answer = await client.postBacktest(await buildBacktestUpload(report, deals))
    await db.setReportCloudId(reportId, answer.cloud_id)
    return answer
  }

  // Links first, names second; a backtest that could not be linked is deleted again.
  function importCloudBacktest(cloudId: number): Promise<number> {
    return guard.guarded('backtest', cloudId, async () => {
      const cloud = await client.getCloudBacktest(cloudId)
      const parsed = cloudBacktestToParsed(cloud)
      const listStats = await listFiguresText(parsed.deals, parsed.meta.deposit)
      const id = await db.insertReport(parsed, { source: 'cloud', listStats })
      try {
        await db.setReportCloudId(id, cloud.cloud_id)
      } catch (e) {
        await db.deleteReport(id).catch(() => undefined)
        throw e
      }
      if (typeof cloud.name === 'string' && cloud.name !== '') await db.renameReport(id, cloud.name)
      return id
    })
  }

  return { uploadReportToCloud, importCloudBacktest }
}

export type BacktestSync = ReturnType<typeof createBacktestSync>
