// How the queue panel shows a download job.
import type { JobState, JobStatus } from './dukaRecords'
import { utcDateText } from './utcDates'

function jobIsActive(job: JobStatus): boolean {
  return job.status === 'pending' || job.status === 'running'
}

export function hasActiveJob(jobs: readonly JobStatus[]): boolean {
  return jobs.some(jobIsActive)
}

export function jobPercent(job: JobStatus): number {
  return job.total_hours > 0 ? Math.round((job.done_hours / job.total_hours) * 100) : 0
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
