// One operation per endpoint of the cloud service, each answer checked for the shape it promises.
import { invalidResponse } from './cloudError'
import type { CloudAnswer, CloudRequestOptions } from './cloudRequest'
import type {
  CloudAccountInfo,
  CloudBacktest,
  CloudBacktestUpload,
  CloudPortfolio,
  CloudPortfolioUpload,
  CloudUploadResult,
} from './cloudRecords'
import { overlongField, TEXT_BOUNDS } from './cloudTexts'
import { isWholeNumber } from './cloudValues'

type Ask = (path: string, options?: CloudRequestOptions) => Promise<CloudAnswer>

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

// A cloud id written into a path: a non-negative whole number, else nothing is sent.
export function pathId(id: unknown): string {
  if (!isWholeNumber(id) || id < 0) throw new Error(`Invalid cloud id: ${String(id)}`)
  return String(id)
}

// List items that can be shown: records with a whole cloud id.
export function shownItems<T>(items: readonly unknown[]): T[] {
  return items.filter((item) => isRecord(item) && isWholeNumber(item.cloud_id)) as T[]
}

function uploadResult({ status, value }: CloudAnswer): CloudUploadResult {
  if (!isRecord(value) || !isWholeNumber(value.cloud_id) || value.cloud_id <= 0)
    throw invalidResponse(status, 'cloud_id is not a positive whole number')
  if (typeof value.duplicate !== 'boolean') throw invalidResponse(status, 'duplicate is not true or false')
  return { cloud_id: value.cloud_id, duplicate: value.duplicate }
}

const NAMES = { name: TEXT_BOUNDS.name, ea_name: TEXT_BOUNDS.name }

function listItems({ status, value }: CloudAnswer): unknown[] {
  if (!isRecord(value) || !Array.isArray(value.items)) throw invalidResponse(status, 'items is not a list')
  for (const item of value.items) {
    const overlong = overlongField(status, item, NAMES)
    if (overlong) throw overlong
  }
  return value.items
}

function record({ status, value }: CloudAnswer, what: string): Record<string, unknown> {
  if (!isRecord(value)) throw invalidResponse(status, `${what} is not an object`)
  return value
}

// A downloaded backtest or portfolio must name itself with the id asked for.
function downloaded(
  { status, value }: CloudAnswer,
  what: string,
  asked: number,
): Record<string, unknown> & { cloud_id: number } {
  const item = record({ status, value }, what)
  if (!isWholeNumber(item.cloud_id) || item.cloud_id <= 0)
    throw invalidResponse(status, `${what} has no positive whole cloud_id`)
  if (item.cloud_id !== asked) throw invalidResponse(status, `${what} #${asked} came back as #${item.cloud_id}`)
  const overlong = overlongField(status, item, { ...NAMES, 'settings.ea_name': TEXT_BOUNDS.name })
  if (overlong) throw overlong
  return item as Record<string, unknown> & { cloud_id: number }
}

export function cloudEndpoints(ask: Ask) {
  return {
    async getAccountInfo(): Promise<CloudAccountInfo> {
      const answer = await ask('/auth/me')
      const account = record(answer, 'the account')
      const overlong = overlongField(answer.status, account, { 'user.email': TEXT_BOUNDS.email })
      if (overlong) throw overlong
      return account as CloudAccountInfo
    },
    async postBacktest(upload: CloudBacktestUpload): Promise<CloudUploadResult> {
      return uploadResult(await ask('/backtests', { method: 'POST', body: upload }))
    },
    // Every item as it came; shownItems picks those that can be listed.
    async listCloudBacktests(): Promise<unknown[]> {
      return listItems(await ask('/backtests'))
    },
    async getCloudBacktest(cloudId: number): Promise<CloudBacktest> {
      return downloaded(await ask(`/backtests/${pathId(cloudId)}`), 'the backtest', cloudId)
    },
    async postPortfolio(upload: CloudPortfolioUpload): Promise<CloudUploadResult> {
      return uploadResult(await ask('/portfolios', { method: 'POST', body: upload }))
    },
    async listCloudPortfolios(): Promise<unknown[]> {
      return listItems(await ask('/portfolios'))
    },
    async getCloudPortfolio(cloudId: number): Promise<CloudPortfolio> {
      return downloaded(await ask(`/portfolios/${pathId(cloudId)}`), 'the portfolio', cloudId)
    },
  }
}

export type CloudEndpoints = ReturnType<typeof cloudEndpoints>
