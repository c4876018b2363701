// What the reconstruction flows send to the core and pick from its answers, as plain functions:
// trades as the core takes them, history ranges, the export window, terminal, account and symbol
// choices, and the picker items of the quote-source dialog.
import { catalogInstruments, feedSymbolName, normalizeBrokerSymbol, tradesEveryDay } from '../instruments/instrumentCatalog'
import { DAY_MS } from '../stats/calendar'
import type { Rescaled } from '../stats/lotRescaling'
import type { Trade } from '../stats/records'
import type { TerminalInstance } from '../terminal/terminalDiscovery'
import type { AccountEntry, SymbolEntry } from '../terminal/testerRecords'
import type { TreeItem } from '../kit/treeItems'
import { tradePlOf, tradeVolumeOf } from './equitySeries'
import type { ServerClock } from './serverClock'

export interface TradeIn {
  ticket: number
  symbol: string
  dir: number
  volume: number
  open_ms: number
  open_price: number
  close_ms: number
  close_price: number
  pl: number
}

// [feed symbol, from ms, to ms]
export type ReconRange = [string, number, number]

// How the core reads the trades of one reconstruction: the portfolio member of each trade (each
// member keeps its own contract estimate) and the trade server's clock of their times.
export interface ReconScope {
  members?: number[]
  clock?: ServerClock
}

// The scope's optional command arguments.
export function scopeArgs(scope: ReconScope | undefined): Record<string, unknown> {
  return { members: scope?.members ?? null, gmtOffset: scope?.clock?.gmtOffset ?? null, dst: scope?.clock?.dst ?? null }
}

// Each trade's member as a number, members counted by backtest in order of first appearance: a
// member is its backtest, never its name, so two backtests named alike keep their own estimates and
// two items of one backtest share its account's. None when no trade belongs to a member.
export function tradeMembers(trades: readonly Trade[]): number[] | undefined {
  const backtests = new Map<number | null, number>()
  const of = (t: Trade) => ('reportId' in t && typeof t.reportId === 'number' ? t.reportId : null)
  if (!trades.some((t) => of(t) !== null)) return undefined
  return trades.map((t) => {
    const backtest = of(t)
    if (!backtests.has(backtest)) backtests.set(backtest, backtests.size)
    return backtests.get(backtest)!
  })
}

// The trades' feed symbols that trade every day of the week (the catalog's crypto group): the core
// counts a gap in their history on any day, not only in the market's week.
export function everyDayFeeds(trades: readonly TradeIn[]): string[] {
  const symbols = new Set(trades.map((t) => t.symbol))
  return catalogInstruments
    .filter(tradesEveryDay)
    .map(feedSymbolName)
    .filter((feed) => symbols.has(feed))
}

export type SymbolMap = Readonly<Record<string, string>>

const TWO_DAYS_MS = 2 * DAY_MS

export function chartTradeIns(chartTrades: readonly Trade[], maps: Rescaled | null, symbolOf: (s: string) => string): TradeIn[] {
  return chartTrades.map((t) => ({
    ticket: t.ticket,
    symbol: symbolOf(t.symbol),
    dir: t.type === 'buy' ? 1 : -1,
    volume: tradeVolumeOf(t, maps),
    open_ms: t.openTimeMs,
    open_price: t.openPrice,
    close_ms: t.closeTimeMs,
    close_price: t.closePrice,
    pl: tradePlOf(t, maps),
  }))
}

export function distinctSymbols(trades: readonly Trade[]): string[] {
  return [...new Set(trades.map((t) => t.symbol))]
}

// The symbol's entry in the map, else the symbol itself.
export function mapped(map: SymbolMap): (symbol: string) => string {
  return (symbol) => map[symbol] ?? symbol
}

// The symbol's entry in the feed map, else its normalised name.
export function feedSymbolOf(map: SymbolMap): (symbol: string) => string {
  return (symbol) => map[symbol] ?? normalizeBrokerSymbol(symbol)
}

// One range per feed symbol, in order of first appearance, from 2 days before its first open to a
// day after its last close.
export function reconRanges(trades: readonly Trade[], feedOf: (symbol: string) => string): ReconRange[] {
  const ranges = new Map<string, ReconRange>()
  for (const t of trades) {
    const feed = feedOf(t.symbol)
    const from = t.openTimeMs - TWO_DAYS_MS
    const to = t.closeTimeMs + DAY_MS
    const range = ranges.get(feed)
    if (!range) ranges.set(feed, [feed, from, to])
    else {
      range[1] = Math.min(range[1], from)
      range[2] = Math.max(range[2], to)
    }
  }
  return [...ranges.values()]
}

export interface ExportWindow {
  fromUnix: number
  toUnix: number
}

export function exportWindow(trades: readonly Trade[]): ExportWindow {
  let from = Infinity
  let to = -Infinity
  for (const t of trades) {
    from = Math.min(from, t.openTimeMs)
    to = Math.max(to, t.closeTimeMs)
  }
  return { fromUnix: Math.floor((from - TWO_DAYS_MS) / 1000), toUnix: Math.floor((to + DAY_MS) / 1000) }
}

export function exportSymbols(trades: readonly Trade[], brokerMap: SymbolMap): string[] {
  return distinctSymbols(trades).map(mapped(brokerMap))
}

export interface ExportTerminal extends TerminalInstance {
  terminal_exe: string
}

export function installedTerminals(instances: readonly TerminalInstance[]): ExportTerminal[] {
  return instances.filter((i): i is ExportTerminal => i.platform === 'mt5' && i.installed && !!i.terminal_exe)
}

// The first non-empty text, or empty.
export function firstChoice(...choices: (string | null)[]): string {
  return choices.find((c) => !!c) ?? ''
}

// The terminal of the stored data folder, else the first one; -1 without terminals.
export function chooseTerminal(terminals: readonly TerminalInstance[], choice: string): number {
  if (terminals.length === 0) return -1
  const at = terminals.findIndex((t) => t.data_dir === choice)
  return at >= 0 ? at : 0
}

export function sortedAccounts(accounts: readonly AccountEntry[]): AccountEntry[] {
  return [...accounts].sort((a, b) => b.last_seen_ms - a.last_seen_ms)
}

export function accountId(a: Pick<AccountEntry, 'login' | 'server'>): string {
  return `${a.login}|${a.server}`
}

// The stored account, else the most recent one; -1 (the terminal's current account) without any.
export function chooseAccount(accounts: readonly AccountEntry[], choice: string): number {
  const at = accounts.findIndex((a) => accountId(a) === choice)
  if (at >= 0) return at
  return accounts.length > 0 ? 0 : -1
}

// The terminal's broker hint, else the last folder of its data folder, else "MT5".
export function terminalLabel(t: Pick<TerminalInstance, 'broker_hint' | 'data_dir'>): string {
  if (t.broker_hint) return t.broker_hint
  const parts = t.data_dir.split(/[\\/]/).filter((p) => p.length > 0)
  return parts[parts.length - 1] ?? 'MT5'
}

// A guess for every symbol without one: the normalised name when the cache holds it, else a cached
// feed equal to it but for letter case, else the normalised name.
export function guessedFeedMap(
  symbols: readonly string[],
  map: SymbolMap,
  scanned: readonly string[],
  normalize: (symbol: string) => string,
): Record<string, string> {
  const next: Record<string, string> = { ...map }
  for (const s of symbols) {
    if (next[s] !== undefined) continue
    const guess = normalize(s)
    const lower = guess.toLowerCase()
    next[s] = scanned.includes(guess) ? guess : (scanned.find((f) => f.toLowerCase() === lower) ?? guess)
  }
  return next
}

// The symbol's current feed symbol first, then the cached feeds, without repeats.
export function feedChoices(current: string, scanned: readonly string[]): string[] {
  return [...new Set([current, ...scanned])]
}

// Broker symbols under their folders, the name as the last part.
export function brokerSymbolItems(symbols: readonly Pick<SymbolEntry, 'name' | 'path'>[]): TreeItem[] {
  return symbols.map((s) => {
    const parts = s.path.split('\\').filter((p) => p.length > 0)
    if (parts.length === 0) return { id: s.name, label: s.name, parts: [s.name] }
    if (parts[parts.length - 1] !== s.name) parts.push(s.name)
    return { id: s.name, label: s.name, parts }
  })
}

export function accountItems(accounts: readonly AccountEntry[]): TreeItem[] {
  return accounts.map((a) => ({ id: accountId(a), label: a.login, parts: [a.server, a.login] }))
}

// Every symbol without an entry maps to itself.
export function selfMapped(symbols: readonly string[], map: SymbolMap): Record<string, string> {
  const next: Record<string, string> = { ...map }
  for (const s of symbols) if (next[s] === undefined) next[s] = s
  return next
}
