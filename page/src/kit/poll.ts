// A repeating call with at most one in flight. The next call is timed from the end of the one
// before it, an answer that arrives after stop() is dropped, and a poll made inside a component
// stops with it.
import { getCurrentScope, onScopeDispose } from 'vue'

export interface Poll {
  // Starts (or restarts) the poll; the first call runs after `delayMs`, by default at once.
  start(delayMs?: number): void
  stop(): void
  running(): boolean
}

// One poll step. `current()` turns false once the poll has been stopped or restarted, so the
// step writes no state from a late answer; returning false ends the poll.
export type PollStep = (current: () => boolean) => Promise<boolean | void>

export function createPoll(step: PollStep, intervalMs: number): Poll {
  let generation = 0
  let timer: ReturnType<typeof setTimeout> | null = null
  let active = false

  function clear() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function schedule(run: number, delayMs: number) {
    timer = setTimeout(async () => {
      timer = null
      const current = () => active && run === generation
      let again: boolean | void = true
      try {
        again = await step(current)
      } catch {
        // a failed step is the step's own business; the poll goes on
      }
      if (!current()) return
      if (again === false) {
        active = false
        return
      }
      schedule(run, intervalMs)
    }, delayMs)
  }

  const poll: Poll = {
    start(delayMs = 0) {
      clear()
      generation += 1
      active = true
      schedule(generation, delayMs)
    },
    stop() {
      clear()
      generation += 1
      active = false
    },
    running: () => active,
  }
  if (getCurrentScope()) onScopeDispose(poll.stop)
  return poll
}
