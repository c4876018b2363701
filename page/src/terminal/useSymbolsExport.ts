// The symbol-export controller of one view: the broker symbol list cached for an account, and a
// fresh export that starts the terminal on the export script and polls until its list arrives.
import { readonly, ref, shallowRef } from 'vue'
import { useAlive } from '../kit/viewAlive'
import { invoke } from '../host/invoke'
import { ownRunText, terminalHolder } from './ownRuns'
import { translate } from '../i18n/localeSetup'
import { errorText } from '../kit/errorText'
import { createPoll } from '../kit/poll'
import type { ScriptLaunch, SymbolEntry, SymbolList } from './testerRecords'

const EXPORT_POLL_MS = 2000
// The script waits up to 60 s for the log-in, then up to 30 s for the symbol list; the terminal
// takes its own time to start before that. A script that fails says so through the read.
const SCRIPT_LOGIN_WAIT_MS = 60_000
const SCRIPT_LIST_WAIT_MS = 30_000
const TERMINAL_START_MS = 30_000
const EXPORT_TIMEOUT_MS = SCRIPT_LOGIN_WAIT_MS + SCRIPT_LIST_WAIT_MS + TERMINAL_START_MS

export type ExportOutcome = 'list' | 'timeout' | 'failed' | 'cancelled' | 'terminalRunning' | 'busy'

export interface ExportEnd {
  outcome: ExportOutcome
  // the export's start answered: the terminal that runs now is the export's own
  started: boolean
  // the export's own terminal process, once its start answered
  pid: number | null
}

interface Job {
  exe: string
  login: string | null
  // the list generation the export will fill
  list: number
  startedAtMs: number
  waitStart: number
  started: boolean
  pid: number | null
  end: ((end: ExportEnd) => void) | null
}

// `chosenExe` names the terminal whose own list the view shows.
export function useSymbolsExport(onStatus: (text: string) => void, chosenExe: () => string | null = () => null) {
  const symbols = shallowRef<SymbolEntry[]>([])
  const server = ref<string | null>(null)
  const exporting = ref(false)
  // raised by every load and export; an answer for an older one is dropped
  let listGen = 0
  let job: Job | null = null
  const alive = useAlive()

  function finish(j: Job, outcome: ExportOutcome) {
    if (job === j) job = null
    exporting.value = false
    const end = j.end
    j.end = null
    end?.({ outcome, started: j.started, pid: j.pid })
  }

  function take(list: SymbolList | null) {
    symbols.value = list ? list.symbols : []
    server.value = list ? list.server : null
  }

  const poll = createPoll(async (current) => {
    const j = job
    if (!j) return false
    let list: SymbolList | null
    try {
      list = await invoke<SymbolList | null>('read_symbols_export', {
        minMtimeMs: j.startedAtMs,
        expectLogin: j.login,
        terminalExe: j.exe,
      })
    } catch (error) {
      if (!current()) return false
      onStatus(translate('status.symbolsExportError', { e: errorText(error) }))
      finish(j, 'failed')
      return false
    }
    if (!current()) return false
    if (list) {
      // a load for another account came meanwhile: this list is no longer wanted
      if (j.list === listGen) {
        take(list)
        onStatus(translate('status.symbolsUpdated', { n: list.symbols.length, server: list.server ?? '?' }))
      }
      finish(j, 'list')
      return false
    }
    if (Date.now() - j.waitStart <= EXPORT_TIMEOUT_MS) return true
    exporting.value = false
    onStatus(translate('status.symbolsTimeout'))
    // only the export's own terminal, never another run's that claimed the folder since
    try {
      await invoke('close_terminal', { terminalExe: j.exe, pid: j.pid })
    } catch {
      // the time-out is reported already
    }
    finish(j, 'timeout')
    return false
  }, EXPORT_POLL_MS)

  // The list cached for the login, or the last exported list without one.
  async function loadCache(login: string | null = null): Promise<void> {
    const gen = ++listGen
    let list: SymbolList | null
    try {
      list = await invoke<SymbolList | null>('read_symbols_export', {
        minMtimeMs: 0,
        expectLogin: login,
        terminalExe: chosenExe(),
      })
    } catch (error) {
      if (alive() && gen === listGen) onStatus(translate('status.symbolsReadError', { e: errorText(error) }))
      return
    }
    if (alive() && gen === listGen) take(list)
  }

  // One export at a time; a terminal that runs already (the user's, perhaps trading) is left alone.
  async function refresh(
    terminalExe: string,
    dataDir: string,
    login: string | null = null,
    serverName: string | null = null,
    manualSymbol: string | null = null,
  ): Promise<ExportEnd> {
    if (job) return { outcome: 'busy', started: false, pid: null }
    const mine: Job = { exe: terminalExe, login, list: ++listGen, startedAtMs: 0, waitStart: 0, started: false, pid: null, end: null }
    job = mine
    exporting.value = true
    onStatus(translate('status.symbolsExportStart'))
    try {
      const holder = await terminalHolder(terminalExe)
      if (job !== mine || !alive()) return { outcome: 'cancelled', started: false, pid: null }
      if (holder !== null) {
        // a terminal busy with a run of ours is said busy with it; the trader's is asked to be closed
        onStatus(translate(ownRunText(holder) ?? 'status.symbolsTermRunning'))
        finish(mine, 'terminalRunning')
        return { outcome: 'terminalRunning', started: false, pid: null }
      }
      const launch = await invoke<ScriptLaunch>('start_symbols_export', {
        terminalExe,
        dataDir,
        login,
        server: serverName,
        manualSymbol,
      })
      mine.started = true
      mine.pid = launch.pid
      if (job !== mine || !alive()) return { outcome: 'cancelled', started: true, pid: launch.pid }
      mine.startedAtMs = launch.started_at_ms
    } catch (error) {
      if (job !== mine || !alive()) return { outcome: 'cancelled', started: false, pid: null }
      onStatus(translate('status.symbolsExportError', { e: errorText(error) }))
      finish(mine, 'failed')
      return { outcome: 'failed', started: false, pid: null }
    }
    mine.waitStart = Date.now()
    return new Promise<ExportEnd>((resolve) => {
      mine.end = resolve
      poll.start(EXPORT_POLL_MS)
    })
  }

  // Ends a running export without a word; closing the terminal is the caller's choice.
  function cancel() {
    poll.stop()
    const j = job
    job = null
    exporting.value = false
    if (j) finish(j, 'cancelled')
  }

  // Forgets the list (after the caches were cleared).
  function clearList() {
    listGen += 1
    take(null)
  }

  return {
    symbols: readonly(symbols),
    server: readonly(server),
    exporting: readonly(exporting),
    loadCache,
    refresh,
    cancel,
    clearList,
  }
}

export type SymbolsExport = ReturnType<typeof useSymbolsExport>
