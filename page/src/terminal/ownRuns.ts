// Who holds a terminal, as the core answers it for every instance of the program: a test of this
// program (this page, another page or instance, or one before a restart), a script run of this
// program, or the trader. Every control that would start, stop or close a terminal asks this one
// answer; a terminal busy with a run of ours is shown as busy with that run, and no control there
// closes it.
import { invoke } from '../host/invoke'

export type ScriptRunKind = 'm1_export' | 'symbols_export' | 'history_import' | 'script'

export type TerminalHolder =
  | { holder: 'test'; pid: number; data_dir: string }
  // over: the run has ended and its terminal still runs, left to the user like any other
  | { holder: 'script'; run: ScriptRunKind; over: boolean }
  | { holder: 'trader' }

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

// Who holds the terminal; null when no one does (also when the core cannot be asked).
export async function terminalHolder(terminalExe: string): Promise<TerminalHolder | null> {
  try {
    return await invoke<TerminalHolder | null>('terminal_holder', { terminalExe })
  } catch {
    return null
  }
}

// The key of the text that shows the terminal busy with a run of this program; null when no run
// of ours holds it (the terminal is the trader's, no one's, or left by a script run that has ended).
export function ownRunText(holder: TerminalHolder | null): string | null {
  if (holder === null) return null
  if (holder.holder === 'test') return 'status.testerRunning'
  if (holder.holder === 'script' && !holder.over) return scriptRunTextKey(holder.run)
  return null
}
