// The core's terminal and history-import commands that the import dialog calls, one typed call each.
import { invoke } from '../host/invoke'
import type { AccountEntry, BacktestStatus, ScriptLaunch } from '../terminal/testerRecords'

export interface ImportStatus {
  done: boolean
  ok: boolean
  // the import script's final text, trimmed
  message: string
}

export interface ImportHistoryArgs {
  terminalExe: string
  dataDir: string
  destDir: string
  dukaSymbol: string
  symbolName: string
  group: string
  reference: string
  digits: number
  kind: 'm1' | 'ticks'
  fromUnix: number
  toUnix: number
  gmtOffset: number
  dst: string
  force: boolean
  login: string | null
  server: string | null
}

export const listAccounts = (dataDir: string) => invoke<AccountEntry[]>('list_accounts', { dataDir })
export const terminalRunning = (terminalExe: string) => invoke<boolean>('terminal_running', { terminalExe })
// With a pid, only that process when it is the terminal a script run of this program started.
export const closeTerminal = (terminalExe: string, pid: number | null = null) =>
  invoke<boolean>('close_terminal', pid === null ? { terminalExe } : { terminalExe, pid })
export const mt5ImportHistory = (args: ImportHistoryArgs) => invoke<ScriptLaunch>('mt5_import_history', { ...args })
// Both read the exchange files of the terminal's own common folder; the status that of the run the
// launch's started_at_ms names.
export const mt5ImportStatus = (run: number, terminalExe: string | null) =>
  invoke<ImportStatus | null>('mt5_import_status', { minMtimeMs: run, terminalExe })
// Whether the process with this id runs, as the tester-run status answers it.
export const processRunning = async (pid: number, dataDir: string) =>
  (await invoke<BacktestStatus>('backtest_status', { pid, dataDir, startedAtMs: Date.now() })).running
export const mt5ImportStage = (terminalExe: string | null) =>
  invoke<string | null>('mt5_import_stage', { terminalExe })
