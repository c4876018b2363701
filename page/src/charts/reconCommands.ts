// The core's commands the reconstruction flows use, one typed call each; the flows take them as
// one record so that tests can stand in for the core.
import type { EquityResult } from './storedRecon'
import { dukaScanDir } from '../instruments/dukaCommands'
import { checkM1Cache, type M1CacheCheck } from '../instruments/instrumentCatalog'
import { invoke } from '../host/invoke'
import type { DiscoveryResult } from '../terminal/terminalDiscovery'
import { terminalHolder, type TerminalHolder } from '../terminal/ownRuns'
import type { Trade } from '../stats/records'
import type { AccountEntry, ScriptLaunch, SymbolList } from '../terminal/testerRecords'
import { everyDayFeeds, scopeArgs, type ReconRange, type ReconScope, type TradeIn } from './reconArgs'
import type { DukaKind } from './reconTexts'

export interface M1ExportStatus {
  ok: boolean
  message: string
}

export interface M1ExportArgs {
  terminalExe: string
  dataDir: string
  symbols: string[]
  fromUnix: number
  toUnix: number
  login: string
  server: string
}

export interface ReconCommands {
  // The commands on the terminal's path take the terminal the page has chosen (null: none yet).
  checkM1Cache(trades: readonly Trade[], terminalExe: string | null): Promise<M1CacheCheck>
  discoverMt5(): Promise<DiscoveryResult>
  listAccounts(dataDir: string): Promise<AccountEntry[]>
  readSymbolsExport(terminalExe: string): Promise<SymbolList | null>
  scannedFeeds(destDir: string): Promise<string[]>
  // who holds the terminal (null: no one): an export never closes it
  terminalHolder(terminalExe: string): Promise<TerminalHolder | null>
  startM1Export(args: M1ExportArgs): Promise<ScriptLaunch>
  // the result of the export run the launch's started_at_ms names
  m1ExportStatus(run: number, terminalExe: string): Promise<M1ExportStatus | null>
  // From the files built from the cache (whose day files tell the days the feed answered) when
  // given, else from the chosen terminal's exported files.
  reconstructEquity(
    deposit: number,
    trades: TradeIn[],
    from: { destDir: string } | { terminalExe: string | null },
    scope?: ReconScope,
  ): Promise<EquityResult>
  reconAvailable(destDir: string, ranges: ReconRange[], kind: DukaKind): Promise<boolean>
  reconstructTicks(deposit: number, destDir: string, trades: TradeIn[], scope?: ReconScope): Promise<EquityResult>
  prepareM1Cache(destDir: string, ranges: ReconRange[]): Promise<unknown>
  cancelRecon(): Promise<unknown>
}

export const reconCommands: ReconCommands = {
  checkM1Cache: (trades, terminalExe) => checkM1Cache(trades, terminalExe),
  discoverMt5: () => invoke<DiscoveryResult>('discover_mt5'),
  listAccounts: (dataDir) => invoke<AccountEntry[]>('list_accounts', { dataDir }),
  readSymbolsExport: (terminalExe) =>
    invoke<SymbolList | null>('read_symbols_export', { minMtimeMs: 0, expectLogin: null, terminalExe }),
  scannedFeeds: async (destDir) => (await dukaScanDir(destDir)).symbols.map((s) => s.feed),
  terminalHolder,
  startM1Export: (args) => invoke<ScriptLaunch>('start_m1_export', { ...args }),
  m1ExportStatus: (run, terminalExe) => invoke<M1ExportStatus | null>('m1_export_status', { minMtimeMs: run, terminalExe }),
  reconstructEquity: (deposit, trades, from, scope) =>
    invoke<EquityResult>('reconstruct_equity', {
      deposit,
      trades,
      destDir: 'destDir' in from ? from.destDir : null,
      terminalExe: 'terminalExe' in from ? from.terminalExe : null,
      everyDay: everyDayFeeds(trades),
      ...scopeArgs(scope),
    }),
  reconAvailable: (destDir, ranges, kind) => invoke<boolean>('duka_recon_available', { destDir, ranges, kind }),
  reconstructTicks: (deposit, destDir, trades, scope) =>
    invoke<EquityResult>('duka_reconstruct_ticks', { deposit, destDir, trades, everyDay: everyDayFeeds(trades), ...scopeArgs(scope) }),
  prepareM1Cache: (destDir, ranges) => invoke('duka_prepare_m1_cache', { destDir, ranges }),
  cancelRecon: () => invoke('cancel_recon'),
}
