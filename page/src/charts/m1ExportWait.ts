// Waiting for the terminal's M1 export: its status is polled with one call in flight, a time limit
// runs beside the poll, and the first outcome (done, failed, the limit, a cancel) settles the wait;
// answers after it are dropped. Made while its owner is set up, so both timers end with it.
import { getCurrentScope, onScopeDispose } from 'vue'
import { createPoll } from '../kit/poll'
import type { M1ExportStatus } from './reconCommands'

export const EXPORT_POLL_MS = 1500
export const EXPORT_LIMIT_MS = 600_000

// Thrown where a run stops because it was cancelled or its view has gone; such a run ends quietly.
export class RunCancelled extends Error {
  constructor() {
    super('cancelled')
  }
}

export interface ExportWait {
  // Settles once the export is done; fails with the script's message, the time limit, a failing
  // call or RunCancelled.
  wait(startedAtMs: number, cancelled: () => boolean): Promise<void>
  cancel(): void
}

interface Pending {
  resolve(): void
  reject(error: unknown): void
}

export function createExportWait(
  status: (run: number) => Promise<M1ExportStatus | null>,
  timeoutText: () => string,
): ExportWait {
  let pending: Pending | null = null
  let startedAt = 0
  let isCancelled: () => boolean = () => false

  function finish(error?: unknown) {
    const p = pending
    pending = null
    poll.stop()
    limit.stop()
    if (!p) return
    if (error === undefined) p.resolve()
    else p.reject(error)
  }

  const poll = createPoll(async (current) => {
    if (isCancelled()) {
      finish(new RunCancelled())
      return false
    }
    let answer: M1ExportStatus | null
    try {
      answer = await status(startedAt)
    } catch (error) {
      if (current()) finish(error)
      return false
    }
    if (!current()) return false
    if (isCancelled()) finish(new RunCancelled())
    else if (answer !== null) finish(answer.ok ? undefined : new Error(answer.message))
    else return true
    return false
  }, EXPORT_POLL_MS)

  const limit = createPoll(async () => {
    finish(new Error(timeoutText()))
    return false
  }, EXPORT_LIMIT_MS)

  const wait: ExportWait = {
    wait(startedAtMs, cancelled) {
      finish(new RunCancelled())
      startedAt = startedAtMs
      isCancelled = cancelled
      return new Promise<void>((resolve, reject) => {
        pending = { resolve, reject }
        poll.start(EXPORT_POLL_MS)
        limit.start(EXPORT_LIMIT_MS)
      })
    },
    cancel: () => finish(new RunCancelled()),
  }
  if (getCurrentScope()) onScopeDispose(wait.cancel)
  return wait
}
