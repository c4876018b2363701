// Long work on the page thread in slices: the work asks `due()` once per unit of work (the clock is
// read only every so many asks) and, when the slice is spent, awaits `pause()`, which gives the page
// its turn and starts the next slice. A slice also ends after MAX_ASKS_A_SLICE asks, whatever the
// clock says, so no slice does more than that much work.
import { yieldToUi } from './yieldToUi'

export const SLICE_MS = 8
const ASKS_PER_CLOCK = 256
export const MAX_ASKS_A_SLICE = 64 * ASKS_PER_CLOCK

export interface WorkSlices {
  due(): boolean
  pause(): Promise<void>
}

export function workSlices(
  pause: () => Promise<void> = yieldToUi,
  clock: () => number = () => performance.now(),
  sliceMs = SLICE_MS,
): WorkSlices {
  let began = clock()
  let asks = 0
  let sliceAsks = 0
  return {
    due() {
      asks += 1
      if (asks < ASKS_PER_CLOCK) return false
      sliceAsks += asks
      asks = 0
      return sliceAsks >= MAX_ASKS_A_SLICE || clock() - began >= sliceMs
    },
    async pause() {
      await pause()
      asks = 0
      sliceAsks = 0
      began = clock()
    },
  }
}

// Runs steps to their end, a slice at a time.
export async function runStepsInSlices<R>(steps: Generator<void, R, void>, slices: WorkSlices): Promise<R> {
  let step = steps.next()
  while (!step.done) {
    if (slices.due()) await slices.pause()
    step = steps.next()
  }
  return step.value
}
