// The answers of the terminal commands that the tester section reads, and what it sends.
import type { EaParamIn } from './paramsList'

export interface ExpertEntry {
  // relative to the experts folder, without ".ex5", "\" between folders
  rel_path: string
  name: string
}

export interface AccountEntry {
  login: string
  server: string
  last_seen_ms: number
}

export interface SymbolEntry {
  name: string
  // the broker's symbol tree, "\" between folders
  path: string
  watch: boolean
}

export interface SymbolList {
  server: string | null
  login: string | null
  symbols: SymbolEntry[]
  mtime_ms: number
}

export interface ScriptLaunch {
  pid: number
  started_at_ms: number
}

export interface BacktestLaunch {
  pid: number
  started_at_ms: number
  ini_path: string
}

export interface BacktestStatus {
  running: boolean
  found_report: string | null
  test_finished: boolean
  log_tail: string | null
  // that the tester is slow to start while its terminal lives; the run goes on
  slow_start?: string | null
}

export interface TesterRunRequest {
  terminalExe: string
  dataDir: string
  expert: string
  symbol: string
  period: string
  model: number
  deposit: number
  leverage: number
  executionMode: number
  // as the date fields hold them: year, month and day joined by "-"
  fromDateIso: string
  toDateIso: string
  login: string
  server: string
  params: EaParamIn[]
}
