// A one-off wait on the poll helper, made while its owner is set up: `wait()` answers true once the
// time has passed, false when it was cancelled, waited for anew, or its owner's scope has ended.
import { getCurrentScope, onScopeDispose } from 'vue'
import { createPoll } from './poll'

export interface Delay {
  wait(): Promise<boolean>
  cancel(): void
}

export function createDelay(ms: number): Delay {
  let settle: ((passed: boolean) => void) | null = null
  function finish(passed: boolean) {
    const s = settle
    settle = null
    s?.(passed)
  }
  const poll = createPoll(async () => {
    finish(true)
    return false
  }, ms)
  const delay: Delay = {
    wait() {
      finish(false)
      poll.start(ms)
      return new Promise<boolean>((resolve) => (settle = resolve))
    },
    cancel() {
      poll.stop()
      finish(false)
    },
  }
  if (getCurrentScope()) onScopeDispose(delay.cancel)
  return delay
}
