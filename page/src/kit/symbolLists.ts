// A backtest's symbols, kept as a list or as one comma-separated text, shown short or in full.

export type SymbolList = readonly string[] | string | null | undefined

function symbolsOf(symbols: SymbolList): readonly string[] {
  if (Array.isArray(symbols)) return symbols
  return String(symbols ?? '')
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '')
}

export function formatSymbolsShort(symbols: SymbolList): string {
  const list = symbolsOf(symbols)
  if (list.length === 0) return '—'
  if (list.length === 1) return list[0]
  return `${list[0]} +${list.length - 1}`
}

export function formatSymbolsFull(symbols: SymbolList): string {
  return symbolsOf(symbols).join(', ')
}
