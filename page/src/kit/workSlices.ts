// Long work on the page thread in slices: the work asks `due()` as often as it likes (the clock is
// read only every so many asks) and, when the slice is spent, awaits `pause()`, which gives the page
// its turn and starts the next slice.
import { yieldToUi } from './yieldToUi'

export const SLICE_MS = 8
const ASKS_PER_CLOCK = 256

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
  return {
    due() {
      asks += 1
      if (asks < ASKS_PER_CLOCK) return false
      asks = 0
      return clock() - began >= sliceMs
    },
    async pause() {
      await pause()
      asks = 0
      began = clock()
    },
  }
}
