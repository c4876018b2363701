// How the queue panel shows a download job.
import { formatDuration, formatGrouped } from '../kit/figureFormat'
import { translate } from '../i18n/localeSetup'
import { formatBytes } from '../kit/byteSize'
import type { JobState, JobStatus } from '../instruments/dukaRecords'
import { utcDateText } from './utcDates'
import { brokenNames, unconfirmedLines } from './requeue'

function jobIsActive(job: JobStatus): boolean {
  return job.status === 'pending' || job.status === 'running'
}

export function hasActiveJob(jobs: readonly JobStatus[]): boolean {
  return jobs.some(jobIsActive)
}

export function jobPercent(job: JobStatus): number {
  return job.total_hours > 0 ? Math.round((job.done_hours / job.total_hours) * 100) : 0
}

// The bar's width moves with every slot done, not by whole percents.
export function jobBarWidth(job: JobStatus): string {
  return `${job.total_hours > 0 ? Math.min(100, (job.done_hours / job.total_hours) * 100) : 0}%`
}

// The slots done of the job's slots, so that a slow job can be told from a stuck one.
export function jobSlotsText(job: JobStatus): string {
  return `${formatGrouped(job.done_hours, 0)} / ${formatGrouped(job.total_hours, 0)}`
}

// A running job whose every request waits out a pause the feed asked for.
export function jobWaitsOnFeed(job: JobStatus): boolean {
  return job.status === 'running' && !!job.waiting
}

export function jobDay(job: JobStatus): string {
  return job.cur_unix ? utcDateText(job.cur_unix) : '—'
}

export interface StatusLook {
  text: string
  bar: string
  resume: boolean
  remove: boolean
}

// Colour classes of the status text and of the bar, and the row's buttons.
const looks: Record<JobState, StatusLook> = {
  pending: { text: 'dim', bar: 'accent', resume: false, remove: true },
  running: { text: 'accent', bar: 'accent', resume: false, remove: false },
  done: { text: 'pos', bar: 'pos', resume: false, remove: true },
  error: { text: 'neg', bar: 'neg', resume: true, remove: true },
  stopped: { text: 'amber', bar: 'amber', resume: true, remove: true },
  cancelled: { text: 'muted', bar: 'accent', resume: true, remove: true },
}

export function statusLook(status: string): StatusLook {
  return looks[status as JobState] ?? looks.pending
}

// A job that ran to its end with no tick fetched and none found in the cache: every hour "not
// found", as with a wrong feed address or an instrument the feed lacks, still ends "done".
export function jobGotNoTick(job: JobStatus): boolean {
  return (job.status === 'done' || job.status === 'error') && job.ticks === 0 && !job.cached_hours
}

// The look of the job's row; a job without a tick reads as a warning unless it failed.
export function jobLook(job: JobStatus): StatusLook {
  const look = statusLook(job.status)
  if (jobWaitsOnFeed(job)) return { ...look, text: 'amber' }
  return jobGotNoTick(job) && job.status === 'done' ? { ...look, text: 'amber', bar: 'amber' } : look
}

// The status text: a job waiting on the feed shows the core's line; a failed job the page's word
// for its failure and the core's reason beside it, whole; a job without a tick "no data".
export function jobStatusText(job: JobStatus): string {
  if (jobWaitsOnFeed(job)) return job.waiting ?? ''
  if (job.status === 'error' && job.error) return `${translate('duka.st_error')}: ${job.error}`
  if (jobGotNoTick(job)) return job.error || translate('duka.noData')
  return translate(`duka.st_${job.status}`)
}

// The job's doubted slots by name, as the cache check names them.
export function jobDoubtedNames(job: JobStatus): string[] {
  return brokenNames((job.doubted ?? []).map((unix) => ({ feed: job.symbol, kind: job.kind === 'm1' ? 'm1' : 'ticks', unix })))
}

// The status cell's tooltip: the job's error, then its doubted slots under their heading, one a line.
export function jobStatusTitle(job: JobStatus): string {
  return [...(job.error ? [job.error] : []), ...unconfirmedLines(jobDoubtedNames(job), translate)].join('\n')
}

// The time a running job still needs at its pace so far, "" while the core cannot tell yet.
export function jobLeftText(job: JobStatus): string {
  if (job.status !== 'running' || typeof job.left_s !== 'number' || !Number.isFinite(job.left_s)) return ''
  return formatDuration(Math.max(job.left_s, 60) * 1000)
}

// The status cell: the status, or what the job waits for, and the time it still needs.
export function jobStatusLine(job: JobStatus): string {
  const left = jobLeftText(job)
  return left ? `${jobStatusText(job)} · ${left}` : jobStatusText(job)
}

export function jobTicksText(job: JobStatus): string {
  return formatGrouped(job.ticks, 0)
}

// The files of a job without a tick only mark its hours as empty: no size to show.
export function jobBytesText(job: JobStatus): string {
  return formatBytes(jobGotNoTick(job) ? 0 : job.bytes)
}
