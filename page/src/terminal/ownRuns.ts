// Whether a terminal that runs is busy with a run of this program (this page, another instance,
// or one before a restart): a test, which the core keeps for its data folder until it is over, or
// a script run, which holds the terminal's common folder by its claim. Such a terminal is shown as
// busy with that run, and no control there closes it.
import { invoke } from '../host/invoke'
import type { BacktestLaunch } from './testerRecords'

export type ScriptRunKind = 'm1_export' | 'symbols_export' | 'history_import' | 'script'

// each run shown with the text the program shows while it runs one of that kind
const scriptRunTexts: Record<ScriptRunKind, string> = {
  m1_export: 'chart.reconExporting',
  symbols_export: 'status.symbolsExportStart',
  history_import: 'duka.mt5Importing',
  script: 'launcher.exporting',
}

// The key of the text that shows a terminal busy with a script run of this kind.
export function scriptRunTextKey(kind: ScriptRunKind): string {
  return scriptRunTexts[kind] ?? scriptRunTexts.script
}

export async function testRunsIn(dataDir: string): Promise<boolean> {
  try {
    return (await invoke<BacktestLaunch | null>('recorded_backtest', { dataDir })) !== null
  } catch {
    return false
  }
}

export async function scriptRunIn(terminalExe: string): Promise<ScriptRunKind | null> {
  try {
    return await invoke<ScriptRunKind | null>('terminal_script_run', { terminalExe })
  } catch {
    return null
  }
}

export interface OwnRunLookup {
  testRunsIn(dataDir: string): Promise<boolean>
  scriptRunIn(terminalExe: string): Promise<ScriptRunKind | null>
}

// The key of the text that shows the terminal busy with a run of this program; null when none
// runs there (the terminal is the user's).
export async function ownRunText(
  lookup: OwnRunLookup,
  terminalExe: string,
  dataDir: string,
): Promise<string | null> {
  if (await lookup.testRunsIn(dataDir)) return 'status.testerRunning'
  const script = await lookup.scriptRunIn(terminalExe)
  return script === null ? null : scriptRunTextKey(script)
}

export const ownRuns: OwnRunLookup = { testRunsIn, scriptRunIn }
