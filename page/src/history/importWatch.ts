// The watch of one started import: once a second (one tick at a time) it asks for the script's done
// file, its stage and whether the terminal still runs. It ends with the done file, when the terminal
// is missing on three ticks in a row once it has been seen, or when it is stopped: a long import
// may show one stage for as long as it takes. A terminal not yet seen has as long as a cold start
// can take (a Wine start on a busy machine), unless the process that was started has ended: then
// three missing ticks end the watch too. Answers that come after its end are dropped.
import { createPoll } from '../kit/poll'
import { mt5ImportStage, mt5ImportStatus, processRunning, terminalRunning, type ImportStatus } from './importCommands'

const WATCH_TICK_MS = 1000
const MISSES_TO_ABORT = 3
// about two minutes of ticks
export const COLD_START_TICKS = 120

// The process that the import started, asked about until the terminal has been seen.
export interface StartedProcess {
  pid: number
  dataDir: string
}

export type WatchEnd = { kind: 'done'; status: ImportStatus } | { kind: 'terminalGone' }

export interface WatchHooks {
  stage(text: string): void
  end(end: WatchEnd): void
}

interface Watch {
  // the import's run: the launch's started_at_ms
  run: number
  terminalExe: string | null
  started: StartedProcess | null
  hooks: WatchHooks
  seenRunning: boolean
  misses: number
  unseenTicks: number
}

export function createImportWatch() {
  let watch: Watch | null = null

  function finish(w: Watch, end: WatchEnd) {
    poll.stop()
    if (watch === w) watch = null
    w.hooks.end(end)
  }

  // The three questions of one tick; false once the watch has ended. A failed status or running
  // check ends the tick's questions, a failed stage read is passed over.
  async function ask(w: Watch, current: () => boolean): Promise<boolean> {
    let status: ImportStatus | null
    try {
      status = await mt5ImportStatus(w.run, w.terminalExe || null)
    } catch {
      return current()
    }
    if (!current()) return false
    if (status?.done) {
      finish(w, { kind: 'done', status })
      return false
    }
    let stage: string | null = null
    try {
      stage = await mt5ImportStage(w.terminalExe || null)
    } catch {
      // the stage line keeps its text
    }
    if (!current()) return false
    if (stage) w.hooks.stage(stage)
    if (!w.terminalExe) return true
    let running: boolean
    try {
      running = await terminalRunning(w.terminalExe)
    } catch {
      return current()
    }
    if (!current()) return false
    if (running) {
      w.seenRunning = true
      w.misses = 0
      return true
    }
    if (!w.seenRunning && ++w.unseenTicks < COLD_START_TICKS && (await startedProcessLives(w))) {
      if (!current()) return false
      w.misses = 0
      return true
    }
    if (!current()) return false
    if (++w.misses >= MISSES_TO_ABORT) {
      finish(w, { kind: 'terminalGone' })
      return false
    }
    return true
  }

  // Whether the started process still runs; without one (or when the check fails) it is taken to.
  async function startedProcessLives(w: Watch): Promise<boolean> {
    if (!w.started) return true
    try {
      return await processRunning(w.started.pid, w.started.dataDir)
    } catch {
      return true
    }
  }

  const poll = createPoll(async (current) => {
    const w = watch
    if (!w) return false
    return ask(w, current)
  }, WATCH_TICK_MS)

  return {
    // Ends a watch there was without its end hook; the first tick comes a second later.
    start(run: number, terminalExe: string | null, hooks: WatchHooks, started: StartedProcess | null = null) {
      watch = { run, terminalExe, started, hooks, seenRunning: false, misses: 0, unseenTicks: 0 }
      poll.start(WATCH_TICK_MS)
    },
    stop() {
      poll.stop()
      watch = null
    },
    watching: () => watch !== null,
  }
}

export type ImportWatch = ReturnType<typeof createImportWatch>
