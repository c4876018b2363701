// The arguments of a CSV export made from the dialog's fields.
import { mt5SymbolName, type CatalogInstrument } from '../instruments/instrumentCatalog'
import type { DownloadKind, DukaCoverage } from '../instruments/dukaRecords'
import { dayEndUnix, dayStartUnix } from './utcDates'
import type { UnixRange } from './downloadRange'

// The stored digits as a whole number; empty, 0 or no number takes the instrument's own.
export function csvDigits(stored: string, instrumentDigits: number): number {
  const n = Math.trunc(Number(stored))
  return Number.isFinite(n) && n > 0 ? n : instrumentDigits
}

// The dates' bounds, where an empty from date starts at the first cached time and an empty to
// date ends an hour after the last.
export function cachedSpanRange(fromText: string, toText: string, entry: DukaCoverage): UnixRange {
  return {
    fromUnix: dayStartUnix(fromText) ?? entry.first_unix ?? 0,
    toUnix: dayEndUnix(toText) ?? (entry.last_unix ?? 0) + 3600,
  }
}

// The cached-span bounds; null when the start lies after the end.
export function csvRange(fromText: string, toText: string, entry: DukaCoverage): UnixRange | null {
  const range = cachedSpanRange(fromText, toText, entry)
  return range.fromUnix <= range.toUnix ? range : null
}

export function csvFileName(i: CatalogInstrument, kind: DownloadKind): string {
  return `${mt5SymbolName(i)}_${kind === 'm1' ? 'M1' : 'ticks'}.csv`
}

export function gmtOffsetNumber(text: string): number {
  const n = Math.trunc(Number(text))
  return Number.isFinite(n) ? n : 0
}

export function dstOrUs(text: string): string {
  return text || 'us'
}
