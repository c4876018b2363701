// The size texts of the history cache settings: the total on disk and the scan table's sizes.
import { sizeInUnits } from '../kit/byteSize'

export function totalSizeText(bytes: number): string {
  return bytes ? sizeInUnits(bytes) : '—'
}

export function scanSizeText(bytes: number): string {
  return sizeInUnits(bytes, 0)
}
