// What the launcher's fields offer and show, from the terminal data, as plain functions.
import type { TerminalInstance } from './terminalDiscovery'
import type { AccountEntry, ExpertEntry, SymbolEntry } from './testerRecords'
import type { TreeItem } from '../kit/treeItems'

export const PERIODS = ['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1'] as const

export interface Choice {
  value: number
  key: string
}

export const MODELS: readonly Choice[] = [
  { value: 0, key: 'models.everyTick' },
  { value: 4, key: 'models.realTicks' },
  { value: 1, key: 'models.ohlc' },
  { value: 2, key: 'models.openPrices' },
  { value: 3, key: 'models.math' },
]

export const DELAYS: readonly Choice[] = [
  { value: 0, key: 'launcher.delayNone' },
  { value: -1, key: 'launcher.delayRandom' },
  { value: 1, key: 'launcher.delay1' },
  { value: 10, key: 'launcher.delay10' },
  { value: 50, key: 'launcher.delay50' },
  { value: 100, key: 'launcher.delay100' },
  { value: 500, key: 'launcher.delay500' },
  { value: 1000, key: 'launcher.delay1000' },
]

export const LEVERAGES = [1, 2, 5, 10, 20, 33, 50, 100, 200, 300, 400, 500, 1000, 2000, 3000] as const

// MetaTrader 5 terminals that can run a test, in discovery order.
export function usableTerminals(instances: readonly TerminalInstance[]): TerminalInstance[] {
  return instances.filter((t) => t.platform === 'mt5' && t.installed && t.has_tester)
}

// By its broker; a terminal without a broker hint by its data folder.
export function terminalLabel(terminal: TerminalInstance): string {
  return terminal.broker_hint || terminal.data_dir
}

export interface AccountParts {
  login: string
  server: string
}

// "login|server"; an empty value is the terminal's own account.
export function splitAccount(value: string): AccountParts {
  const bar = value.indexOf('|')
  if (bar < 0) return { login: value, server: '' }
  return { login: value.slice(0, bar), server: value.slice(bar + 1) }
}

export function accountValue(account: AccountEntry): string {
  return `${account.login}|${account.server}`
}

// Grouped by server.
export function accountItems(accounts: readonly AccountEntry[]): TreeItem[] {
  return accounts.map((a) => ({ id: accountValue(a), label: a.login, parts: [a.server, a.login] }))
}

export function accountDisplay(value: string, defaultText: string): string {
  if (!value) return defaultText
  const { login, server } = splitAccount(value)
  return `${login} @ ${server}`
}

export function expertItems(experts: readonly ExpertEntry[]): TreeItem[] {
  return experts.map((e) => ({ id: e.rel_path, label: `${e.name}.ex5`, parts: e.rel_path.split('\\') }))
}

export function expertDisplay(value: string, prompt: string): string {
  return value ? `${value}.ex5` : prompt
}

// The expert's file name as the parameter commands take it: the last part of its path.
export function expertName(relPath: string): string {
  return relPath.slice(relPath.lastIndexOf('\\') + 1)
}

// The symbol under the folders of the broker's tree, its name last.
export function symbolItems(symbols: readonly SymbolEntry[]): TreeItem[] {
  return symbols.map((s) => {
    const parts = s.path.split('\\').filter((p) => p !== '')
    if (parts[parts.length - 1] !== s.name) parts.push(s.name)
    return { id: s.name, label: s.name, parts }
  })
}

// The tester's date form: "2025-01-01" is sent as "2025.01.01".
export function testerDate(iso: string): string {
  return iso.replaceAll('-', '.')
}

// The catalog key of what a run still lacks, first the terminal, then the expert, then the symbol;
// null when nothing is missing. `terminals` is null while the discovery has not answered.
export function runMissingKey(
  terminals: readonly TerminalInstance[] | null,
  chosen: TerminalInstance | null,
  expert: string,
  symbol: string,
): string | null {
  if (terminals !== null && terminals.length === 0) return 'duka.mt5NoTerminals'
  if (!chosen?.terminal_exe) return chosen ? 'duka.mt5NoTerminal' : 'duka.mt5NoTerminals'
  if (!expert) return 'picker.selectExpert'
  if (!symbol) return 'picker.selectSymbol'
  return null
}
