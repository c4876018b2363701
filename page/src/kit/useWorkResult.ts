// A result the page's worker computes from inputs that change: each change asks anew and cancels
// the ask on its way; the result shown stays until the new one comes, and the view's end cancels
// the last ask. `answers` tells that the result shown already answers the inputs, so none is made.
import { getCurrentScope, onScopeDispose, shallowRef, watch, type ShallowRef } from 'vue'
import { WorkCancelled } from '../work/workClient'

export interface WorkResult<R> {
  result: ShallowRef<R>
  // whether the ask of the inputs now given is on its way
  busy: ShallowRef<boolean>
  // the failure of the last ask, or null
  failed: ShallowRef<string | null>
}

export function useWorkResult<A, R>(
  inputs: () => A,
  ask: (args: A, signal: AbortSignal) => Promise<R>,
  initial: R,
  answers: (args: A, shown: R) => boolean = () => false,
): WorkResult<R> {
  const result = shallowRef(initial)
  const busy = shallowRef(false)
  const failed = shallowRef<string | null>(null)
  let current: AbortController | null = null

  function start(args: A) {
    current?.abort()
    if (answers(args, result.value)) {
      current = null
      busy.value = false
      return
    }
    const mine = new AbortController()
    current = mine
    busy.value = true
    ask(args, mine.signal).then(
      (value) => {
        if (current !== mine) return
        result.value = value
        failed.value = null
        busy.value = false
      },
      (error: unknown) => {
        if (error instanceof WorkCancelled || current !== mine) return
        failed.value = error instanceof Error ? error.message : String(error)
        busy.value = false
      },
    )
  }

  watch(inputs, start, { immediate: true })
  if (getCurrentScope()) onScopeDispose(() => current?.abort())
  return { result, busy, failed }
}
