// The answers of the core's history download and cache commands, as the page reads them.

export type JobState = 'pending' | 'running' | 'done' | 'error' | 'stopped' | 'cancelled'

export interface JobStatus {
  id: number
  symbol: string
  kind: string
  status: JobState
  total_hours: number
  done_hours: number
  ticks: number
  bytes: number
  cur_unix: number
  error: string
  // of done_hours, the slots whose cache file already held data
  cached_hours: number
  // while a pause the feed asked for holds every request of the running job, the core's line
  // that says so; empty otherwise
  waiting?: string
  // seconds a running job still needs at the pace of the slots it fetched so far; null before the
  // first fetched slot and for a job that is not running
  left_s?: number | null
  // of done_hours, the starts of the slots stored doubted, ascending
  doubted?: number[]
}

export interface DukaCoverage {
  hours_cached: number
  hours_with_data: number
  bytes_on_disk: number
  first_unix: number | null
  last_unix: number | null
  // the folders of the symbol that could not be listed, by path; the counts leave them out
  unreadable?: string[]
  // the doubted slots' files among hours_cached
  hours_doubted?: number
}

export interface BrokenFile {
  feed: string
  kind: string
  unix: number
  // false when the check could not delete the file
  removed: boolean
}

// A slot whose empty answer the download doubts: kept, and asked again by the next download.
export interface DoubtedSlot {
  feed: string
  kind: string
  unix: number
}

export interface DukaCheck {
  broken: BrokenFile[]
  doubted?: DoubtedSlot[]
  checked: number
}

export interface DukaScanEntry {
  feed: string
  tick_files: number
  m1_files: number
  bytes: number
}

export interface DukaScan {
  symbols: DukaScanEntry[]
  total_bytes: number
}

export interface DukaClearAll {
  removed_files: number
  // files of other names left in the cache's symbol folders
  kept_files: number
  // the folders directly in the cache folder that still stand
  kept_folders: string[]
  // the first entry that could not be listed or removed, by its path and the system's text
  failed?: string | null
}

export type DownloadKind = 'ticks' | 'm1'
