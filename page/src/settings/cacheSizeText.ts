// The size texts of the history cache settings: the total on disk and the scan table's sizes.
import { formatFixed } from '../analysis/figureFormat'

const KB = 1024
const MB = KB * 1024
const GB = MB * 1024

export function totalSizeText(bytes: number): string {
  if (!bytes) return '—'
  if (bytes < MB) return `${formatFixed(bytes / KB, 1)} KB`
  if (bytes < GB) return `${formatFixed(bytes / MB, 1)} MB`
  return `${formatFixed(bytes / GB, 2)} GB`
}

export function scanSizeText(bytes: number): string {
  if (bytes < MB) return `${formatFixed(bytes / KB, 0)} KB`
  if (bytes < GB) return `${formatFixed(bytes / MB, 1)} MB`
  return `${formatFixed(bytes / GB, 2)} GB`
}
