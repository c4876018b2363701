// The import dialog's figures as plain functions: which terminals it offers, the custom symbol's
// name, the range and arguments of an import, the reference symbol it proposes and how a script's
// final text is shown.
import type { TerminalInstance } from '../terminal/terminalDiscovery'
import { splitAccount } from '../terminal/launcherItems'
import type { SymbolEntry } from '../terminal/testerRecords'
import { cachedSpanRange, csvDigits, dstOrUs, gmtOffsetNumber } from './csvExport'
import type { UnixRange } from './downloadRange'
import type { DownloadKind, DukaCoverage } from '../instruments/dukaRecords'
import type { ImportHistoryArgs, ImportStatus } from './importCommands'
import { feedSymbolName, mt5SymbolName, type CatalogInstrument } from '../instruments/instrumentCatalog'

export const DEFAULT_GROUP = 'Dukascopy'

// Installed MetaTrader 5 terminals, in discovery order.
export function mt5Terminals(instances: readonly TerminalInstance[]): TerminalInstance[] {
  return instances.filter((t) => t.platform === 'mt5' && t.installed)
}

// The instrument's MT5 name with the stored suffix appended as it stands.
export function importSymbolName(i: CatalogInstrument | null, suffix: string): string {
  return i ? mt5SymbolName(i) + suffix : ''
}

// The cached-span bounds; null when the start is not before the end.
export function importRange(fromText: string, toText: string, entry: DukaCoverage): UnixRange | null {
  const range = cachedSpanRange(fromText, toText, entry)
  return range.fromUnix < range.toUnix ? range : null
}

// Whether the cache holds data of the kind to import.
export function hasImportData(entry: DukaCoverage | undefined): entry is DukaCoverage {
  return !!entry && entry.hours_with_data > 0 && entry.first_unix !== null && entry.last_unix !== null
}

// A broker symbol of exactly that name, ignoring case, else the first that starts with it; null
// when none does.
export function pickReference(symbols: readonly SymbolEntry[], name: string): string | null {
  const wanted = name.toLowerCase()
  const exact = symbols.find((s) => s.name.toLowerCase() === wanted)
  if (exact) return exact.name
  return symbols.find((s) => s.name.toLowerCase().startsWith(wanted))?.name ?? null
}

export type DoneTone = 'ok' | 'warning' | 'error'

// A text that begins with "OK" but counts failed batches wrote only part of the data: a warning.
export function doneTone(status: ImportStatus): DoneTone {
  const partial = status.message.startsWith('OK') && status.message.includes(' (errors ')
  if (partial) return 'warning'
  return status.ok ? 'ok' : 'error'
}

export interface ImportForm {
  instrument: CatalogInstrument
  terminalExe: string
  dataDir: string
  destDir: string
  suffix: string
  group: string
  reference: string
  digitsText: string
  kind: DownloadKind
  range: UnixRange
  gmtText: string
  dst: string
  force: boolean
  // "login|server", empty for the terminal's own account
  account: string
}

export function importArgs(f: ImportForm): ImportHistoryArgs {
  const { login, server } = splitAccount(f.account)
  return {
    terminalExe: f.terminalExe,
    dataDir: f.dataDir,
    destDir: f.destDir,
    dukaSymbol: feedSymbolName(f.instrument),
    symbolName: importSymbolName(f.instrument, f.suffix),
    group: f.group || DEFAULT_GROUP,
    reference: f.reference,
    digits: csvDigits(f.digitsText, f.instrument.digits),
    kind: f.kind,
    fromUnix: f.range.fromUnix,
    toUnix: f.range.toUnix,
    gmtOffset: gmtOffsetNumber(f.gmtText),
    dst: dstOrUs(f.dst),
    force: f.force,
    login: login || null,
    server: server || null,
  }
}
