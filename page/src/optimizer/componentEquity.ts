// The components' equity series for the optimizer: from the M1 history files an equity
// reconstruction left in the common folder (source "backtest"), or from the Dukascopy cache as ticks
// or as M1 bars built from it (source "duka"), with the broker symbols mapped to feed symbols.
import {
  chartTradeIns,
  distinctSymbols,
  feedChoices as orderedFeedChoices,
  feedSymbolOf,
  guessedFeedMap,
  reconRanges,
  scopeArgs,
  type SymbolMap,
  type TradeIn,
} from '../charts/reconArgs'
import { reconCommands } from '../charts/reconCommands'
import { serverClock, type ServerClock } from '../charts/serverClock'
import { sourceLabel, type DukaKind } from '../charts/reconTexts'
import { normalizeBrokerSymbol } from '../instruments/instrumentCatalog'
import { invoke } from '../host/invoke'
import type { Trade } from '../stats/records'
import type { ComponentEquity, OptimizerComponent } from './optimizerRecords'

export type QuoteSource = 'backtest' | 'duka'

// The answer of the component reconstructions.
export interface ComponentSeries {
  t_ms: number[]
  series: (number | null)[][]
  bars: number
}

export interface EquityCommands {
  checkM1Cache: typeof reconCommands.checkM1Cache
  reconAvailable: typeof reconCommands.reconAvailable
  prepareM1Cache: typeof reconCommands.prepareM1Cache
  scannedFeeds: typeof reconCommands.scannedFeeds
  // From the files built from the cache when given, else from the terminals' exported files; with
  // the server clock of the trades' times when the history is the UTC cache's.
  reconstructComponents(components: TradeIn[][], destDir?: string, clock?: ServerClock): Promise<ComponentSeries>
  reconstructComponentsTicks(destDir: string, components: TradeIn[][], clock?: ServerClock): Promise<ComponentSeries>
}

export const equityCommands: EquityCommands = {
  checkM1Cache: reconCommands.checkM1Cache,
  reconAvailable: reconCommands.reconAvailable,
  prepareM1Cache: reconCommands.prepareM1Cache,
  scannedFeeds: reconCommands.scannedFeeds,
  reconstructComponents: (components, destDir, clock) =>
    invoke<ComponentSeries>('reconstruct_components', { components, destDir: destDir ?? null, ...scopeArgs({ clock }) }),
  reconstructComponentsTicks: (destDir, components, clock) =>
    invoke<ComponentSeries>('duka_reconstruct_components_ticks', { destDir, components, ...scopeArgs({ clock }) }),
}

export interface QuoteSettings {
  source: QuoteSource
  dukaDir: string
  dukaKind: DukaKind
  symbolMap: SymbolMap
}

// What one request found: the series, or none with what was missing.
export interface EquityOutcome {
  equity: ComponentEquity | null
  available: boolean
  missing: string[]
}

export function toComponentEquity(answer: ComponentSeries): ComponentEquity {
  return { t: answer.t_ms, series: answer.series }
}

function allTrades(components: readonly OptimizerComponent[]): Trade[] {
  return components.flatMap((c) => c.trades)
}

// One list per component, in component order, at weight 1.
export function componentTradeIns(components: readonly OptimizerComponent[], symbolOf: (s: string) => string): TradeIn[][] {
  return components.map((c) => chartTradeIns(c.trades, null, symbolOf))
}

async function fromCache(components: readonly OptimizerComponent[], settings: QuoteSettings, commands: EquityCommands, noDirText: string): Promise<EquityOutcome> {
  if (!settings.dukaDir) return { equity: null, available: false, missing: [noDirText] }
  const feed = feedSymbolOf(settings.symbolMap)
  const ranges = reconRanges(allTrades(components), feed)
  // One range at a time, so that only the symbols without cached data are named.
  const missing: string[] = []
  for (const range of ranges) {
    if (!(await commands.reconAvailable(settings.dukaDir, [range], settings.dukaKind))) missing.push(range[0])
  }
  if (missing.length > 0) return { equity: null, available: false, missing }
  const lists = componentTradeIns(components, feed)
  const clock = serverClock()
  if (settings.dukaKind === 'ticks') {
    return { equity: toComponentEquity(await commands.reconstructComponentsTicks(settings.dukaDir, lists, clock)), available: true, missing: [] }
  }
  await commands.prepareM1Cache(settings.dukaDir, ranges)
  return { equity: toComponentEquity(await commands.reconstructComponents(lists, settings.dukaDir, clock)), available: true, missing: [] }
}

// A failing command fails the request; missing history is an outcome, not a failure.
export async function fetchComponentEquity(
  components: readonly OptimizerComponent[],
  settings: QuoteSettings,
  commands: EquityCommands,
  noDirText: string,
): Promise<EquityOutcome> {
  if (settings.source === 'duka') return fromCache(components, settings, commands, noDirText)
  const check = await commands.checkM1Cache(allTrades(components), null)
  if (!check.ok) return { equity: null, available: false, missing: check.missing }
  const lists = componentTradeIns(components, (s) => s)
  return { equity: toComponentEquity(await commands.reconstructComponents(lists)), available: true, missing: [] }
}

// The distinct symbols of the components' trades, as they first occur.
export function componentSymbols(components: readonly OptimizerComponent[]): string[] {
  return distinctSymbols(allTrades(components))
}

// The mapping with a guess for every symbol that has none yet.
export function preparedSymbolMap(components: readonly OptimizerComponent[], map: SymbolMap, feeds: readonly string[]): Record<string, string> {
  return guessedFeedMap(componentSymbols(components), map, feeds, normalizeBrokerSymbol)
}

// The symbol's current feed first, then every cached feed, without repeats.
export function feedChoices(symbol: string, map: SymbolMap, feeds: readonly string[]): string[] {
  return orderedFeedChoices(feedSymbolOf(map)(symbol), feeds)
}

// "Dukascopy · Ticks", "Dukascopy · M1" or the text for the backtest's own history.
export function quoteSourceLabel(source: QuoteSource, kind: DukaKind, ticksText: string, backtestText: string): string {
  return source === 'duka' ? sourceLabel('duka', kind, ticksText) : backtestText
}

export function isEquityObjective(objective: string): boolean {
  return objective === 'minEqDd' || objective === 'maxRetEqDd'
}
