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

export function coverageCell(entry: DukaCoverage | undefined): CoverageCell {
  if (!entry || entry.hours_with_data === 0 || entry.first_unix === null || entry.last_unix === null)
    return { first: '—', last: '—', has: false, size: entry?.bytes_on_disk ?? 0 }
  return {
    first: utcDateText(entry.first_unix),
    last: utcDateText(entry.last_unix),
    has: true,
    size: entry.bytes_on_disk,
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
