// The size texts of the history download page.
import { formatFixed } from '../analysis/figureFormat'

const KB = 1024
const MB = KB * 1024
const GB = MB * 1024

export function formatBytes(bytes: number): string {
  if (!bytes) return '—'
  if (bytes < KB) return `${bytes} B`
  if (bytes < MB) return `${formatFixed(bytes / KB, 1)} KB`
  if (bytes < GB) return `${formatFixed(bytes / MB, 1)} MB`
  return `${formatFixed(bytes / GB, 2)} GB`
}
