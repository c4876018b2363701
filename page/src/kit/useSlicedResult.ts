// A result of long work that follows its inputs: whenever they change, the steps made from them
// run at once until the first slice is spent (a short list's result is there when the change is
// made), the rest in slices that give the page its turn. The result shown stays until the new one
// is done; a newer change, or the view's end, stops the work on its way.
import { getCurrentScope, onScopeDispose, shallowRef, watch, type ShallowRef } from 'vue'
import { runStepsInSlices, workSlices, type WorkSlices } from './workSlices'
import { yieldToUi } from './yieldToUi'

export interface SlicedResult<R> {
  result: ShallowRef<R>
  // whether a result of the inputs as they were first given has been shown
  ready: ShallowRef<boolean>
  // whether the work of the inputs now given is on its way
  busy: ShallowRef<boolean>
}

class Superseded extends Error {}

export function useSlicedResult<A, R>(
  inputs: () => A,
  steps: (args: A) => Generator<void, R, void>,
  initial: R,
  slicesOf: (pause: () => Promise<void>) => WorkSlices = (pause) => workSlices(pause),
): SlicedResult<R> {
  const result = shallowRef(initial)
  const ready = shallowRef(false)
  const busy = shallowRef(false)
  let run = 0
  let alive = true

  function show(value: R) {
    result.value = value
    ready.value = true
    busy.value = false
  }

  function start(args: A) {
    const mine = ++run
    const current = () => alive && mine === run
    const slices = slicesOf(async () => {
      await yieldToUi()
      if (!current()) throw new Superseded()
    })
    const work = steps(args)
    let step = work.next()
    while (!step.done && !slices.due()) step = work.next()
    if (step.done) return show(step.value)
    busy.value = true
    slices
      .pause()
      .then(() => runStepsInSlices(work, slices))
      .then(
        (value) => {
          if (current()) show(value)
        },
        (error: unknown) => {
          if (!(error instanceof Superseded)) throw error
        },
      )
  }

  watch(inputs, start, { immediate: true, flush: 'sync' })
  if (getCurrentScope()) onScopeDispose(() => (alive = false))
  return { result, ready, busy }
}
