// The size texts of the history pages: KB, MB and GB in steps of 1024.
import { formatFixed } from './figureFormat'

const KB = 1024
const MB = KB * 1024
const GB = MB * 1024

// KB with `kbDecimals` decimals, MB with one, GB with two; anything below a MB counts in KB.
export function sizeInUnits(bytes: number, kbDecimals = 1): string {
  if (bytes < MB) return `${formatFixed(bytes / KB, kbDecimals)} KB`
  if (bytes < GB) return `${formatFixed(bytes / MB, 1)} MB`
  return `${formatFixed(bytes / GB, 2)} GB`
}

export function formatBytes(bytes: number): string {
  if (!bytes) return '—'
  if (bytes < KB) return `${bytes} B`
  return sizeInUnits(bytes)
}
