// The core's history download and cache commands, one typed call each.
import { invoke } from '../host/invoke'
import type { DownloadKind, DukaCheck, DukaClearAll, DukaCoverage, DukaScan, JobStatus } from './dukaRecords'

export interface EnqueueArgs {
  symbol: string
  point: number
  fromUnix: number
  toUnix: number
  destDir: string
  threads: number
  kind: DownloadKind | string
  // the instrument trades every day, so an empty answer at a weekend is doubted too
  crypto?: boolean
  // the instrument trades in a US stock's session, so an empty hour outside it stands
  stock?: boolean
}

export interface ExportCsvArgs {
  symbol: string
  destDir: string
  outFile: string
  fromUnix: number
  toUnix: number
  digits: number
  kind: DownloadKind
  gmtOffset: number
  dst: string
}

export type ClearWhat = 'both' | 'm1' | 'ticks'

export interface ClearArgs {
  symbol: string
  destDir: string
  fromUnix: number | null
  toUnix: number | null
  kind: ClearWhat
}

export const dukaCoverage = (symbol: string, destDir: string, kind: DownloadKind) =>
  invoke<DukaCoverage>('duka_coverage', { symbol, destDir, kind })
// The week tells the core which hours the year probe may ask.
export const dukaFirstQuote = (symbol: string, kind: DownloadKind, week: { crypto: boolean; stock?: boolean }) =>
  invoke<number | null>('duka_first_quote', { symbol, kind, ...week })
export const dukaFirstQuoteCancel = () => invoke<boolean>('duka_first_quote_cancel')
export const dukaEnqueue = (args: EnqueueArgs) => invoke<{ id: number }>('duka_enqueue', { ...args })
export const dukaProgress = () => invoke<JobStatus[]>('duka_progress')
export const dukaCancel = () => invoke<boolean>('duka_cancel')
export const dukaCancelAll = () => invoke<boolean>('duka_cancel_all')
export const dukaClearFinished = () => invoke<boolean>('duka_clear_finished')
export const dukaResumeJob = (id: number, destDir: string) => invoke<boolean>('duka_resume_job', { id, destDir })
export const dukaRemoveJob = (id: number) => invoke<boolean>('duka_remove_job', { id })
export const dukaReorder = (id: number, toIndex: number) => invoke<boolean>('duka_reorder', { id, toIndex })
export const dukaCheckDir = (destDir: string, onlyFeed: string | null) =>
  invoke<DukaCheck>('duka_check_dir', { destDir, onlyFeed })
export const dukaExportCsv = (args: ExportCsvArgs) => invoke<number>('duka_export_csv', { ...args })
export const dukaClear = (args: ClearArgs) => invoke<number>('duka_clear', { ...args })
export const dukaDefaultDir = () => invoke<string>('duka_default_dir')
export const dukaTotalSize = (destDir: string) => invoke<number>('duka_total_size', { destDir })
export const dukaScanDir = (destDir: string) => invoke<DukaScan>('duka_scan_dir', { destDir })
export const dukaClearAll = (destDir: string) => invoke<DukaClearAll>('duka_clear_all', { destDir })
