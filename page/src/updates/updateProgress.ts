// The download's progress as the updater's events report it.
import type { UpdateEvent } from '../host/updater'

export interface DownloadProgress {
  total: number // the announced length; 0 when none was announced
  received: number
  percent: number | null // whole percent, none while the total is unknown
}

export const NO_PROGRESS: DownloadProgress = { total: 0, received: 0, percent: null }

export function applyUpdateEvent(p: DownloadProgress, e: UpdateEvent): DownloadProgress {
  switch (e.event) {
    case 'Started': {
      const total = e.contentLength ?? 0
      return { total, received: 0, percent: total > 0 ? 0 : null }
    }
    case 'Progress': {
      const received = p.received + e.chunkLength
      const percent = p.total > 0 ? Math.min(100, Math.round((received / p.total) * 100)) : p.percent
      return { total: p.total, received, percent }
    }
    case 'Finished':
      return { ...p, percent: 100 }
  }
}

// "Downloading…" and, once the total is known, a blank, the whole percent and "%".
export function downloadingText(label: string, percent: number | null): string {
  return percent === null ? label : `${label} ${percent}%`
}
