// One backtest between the database and the cloud: upload and link, import as a new linked backtest.
import type { ReportDb } from '../db/reportDb'
import { buildBacktestUpload } from './backtestUpload'
import { cloudBacktestToParsed } from './backtestImport'
import type { CloudClient } from './cloudClient'
import { CloudError } from './cloudError'
import type { CloudBacktest, CloudBacktestUpload, CloudUploadResult } from './cloudRecords'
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

function sameInputs(a: unknown, b: Record<string, string> | null): boolean {
  const left = typeof a === 'object' && a !== null && !Array.isArray(a) ? (a as Record<string, unknown>) : {}
  const right = b ?? {}
  const keys = Object.keys(left)
  return keys.length === Object.keys(right).length && keys.every((k) => Object.hasOwn(right, k) && left[k] === right[k])
}

// The hash leaves the deals out, so a duplicate answer may name another backtest with the same
// summary (every run without trades looks alike): it counts only when the cloud copy agrees.
function sameBacktest(upload: CloudBacktestUpload, cloud: CloudBacktest): boolean {
  const settings = (typeof cloud.settings === 'object' && cloud.settings !== null ? cloud.settings : {}) as Record<
    string,
    unknown
  >
  return (
    Array.isArray(cloud.deals) &&
    cloud.deals.length === upload.deals.length &&
    sameInputs(settings.inputs, upload.settings.inputs) &&
    (settings.timeframe ?? null) === upload.settings.timeframe &&
    (settings.broker ?? null) === upload.settings.broker
  )
}

export function createBacktestSync(client: BacktestSyncClient, db: BacktestSyncDb, guard: ImportGuard) {
  // Posts an upload of report `reportId` (whole or a component of it) and answers the cloud id
  // to use; a duplicate is taken only when the cloud copy is the same backtest.
  async function postChecked(reportId: number, upload: CloudBacktestUpload): Promise<CloudUploadResult> {
    const answer = await client.postBacktest(upload)
    if (answer.duplicate && !sameBacktest(upload, await client.getCloudBacktest(answer.cloud_id))) {
      throw new Error(
        `Report #${reportId}: the cloud holds a different backtest with the same summary (cloud #${answer.cloud_id})`,
      )
    }
    return answer
  }

  async function uploadReportToCloud(reportId: number): Promise<CloudUploadResult> {
    await requireApiKey(client)
    const report = await db.getReport(reportId)
    if (!report) throw new Error(`Report #${reportId} not found`)
    const answer = await postChecked(reportId, buildBacktestUpload(report, await db.getDeals(reportId)))
    await db.setReportCloudId(reportId, answer.cloud_id)
    return answer
  }

  // Links first, names second; a backtest that could not be linked is deleted again.
  function importCloudBacktest(cloudId: number): Promise<number> {
    return guard.guarded('backtest', cloudId, async () => {
      const cloud = await client.getCloudBacktest(cloudId)
      const id = await db.insertReport(cloudBacktestToParsed(cloud), { source: 'cloud' })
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

  return { uploadReportToCloud, importCloudBacktest, postChecked }
}

export type BacktestSync = ReturnType<typeof createBacktestSync>
