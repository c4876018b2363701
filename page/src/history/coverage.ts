// What the cache holds per instrument and kind, as the table and the dialogs show it.
import type { CatalogInstrument } from '../instruments/instrumentCatalog'
import type { DownloadKind, DukaCoverage } from '../instruments/dukaRecords'
import { utcDateText } from './utcDates'

export type CoverageMap = ReadonlyMap<string, DukaCoverage>

export interface CoverageCell {
  first: string
  last: string
  has: boolean
  size: number
}

export function coverageKey(duka: string, kind: DownloadKind): string {
  return `${duka}|${kind}`
}

export function coverageEntry(map: CoverageMap, i: CatalogInstrument, kind: DownloadKind): DukaCoverage | undefined {
  return map.get(coverageKey(i.duka, kind))
}

// A file without records holds only its 4-byte count: it marks a slot without data; a doubted
// slot's file holds the count and an 8-byte mark.
const EMPTY_FILE_BYTES = 4
const DOUBTED_FILE_BYTES = 12

// The bytes of the files that hold records; the marks of slots without data count none.
function dataBytes(entry: DukaCoverage): number {
  const doubted = entry.hours_doubted ?? 0
  const empty = entry.hours_cached - entry.hours_with_data - doubted
  return Math.max(0, entry.bytes_on_disk - EMPTY_FILE_BYTES * empty - DOUBTED_FILE_BYTES * doubted)
}

export function coverageCell(entry: DukaCoverage | undefined): CoverageCell {
  if (!entry || entry.hours_with_data === 0 || entry.first_unix === null || entry.last_unix === null)
    return { first: '—', last: '—', has: false, size: 0 }
  return {
    first: utcDateText(entry.first_unix),
    last: utcDateText(entry.last_unix),
    has: true,
    size: dataBytes(entry),
  }
}

export function kindHasData(map: CoverageMap, i: CatalogInstrument, kind: DownloadKind): boolean {
  return coverageCell(coverageEntry(map, i, kind)).has
}

export function instrumentHasData(map: CoverageMap, i: CatalogInstrument): boolean {
  return kindHasData(map, i, 'm1') || kindHasData(map, i, 'ticks')
}

export function instrumentBytes(map: CoverageMap, i: CatalogInstrument): number {
  return coverageCell(coverageEntry(map, i, 'm1')).size + coverageCell(coverageEntry(map, i, 'ticks')).size
}
