// "lrv.manualSymbolMap": server name to the symbol the user typed for it, shared by the tester
// launcher and the history import. Every write reads the stored map afresh and changes one entry,
// so two views holding older copies never erase each other's entries.
import { parseJsonRecord } from '../db/jsonText'
import { readStored, writeStored } from '../kit/localStore'

const MANUAL_SYMBOL_MAP_KEY = 'lrv.manualSymbolMap'

const FALLBACK_SYMBOL = 'EURUSD'

function storedMap(): Record<string, unknown> {
  return parseJsonRecord(readStored(MANUAL_SYMBOL_MAP_KEY)) ?? {}
}

// The symbol typed for the server, else "EURUSD".
export function manualSymbolForServer(server: string): string {
  if (!server) return FALLBACK_SYMBOL
  const entry = storedMap()[server]
  return typeof entry === 'string' ? entry : FALLBACK_SYMBOL
}

// Nothing is stored while the server or the symbol is empty.
export function rememberManualSymbol(server: string, symbol: string): void {
  if (!server || !symbol) return
  const map = storedMap()
  map[server] = symbol
  writeStored(MANUAL_SYMBOL_MAP_KEY, JSON.stringify(map))
}
