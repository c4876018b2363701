// Whether the view that made this call still stands: answers that arrive after it was unmounted
// write no state.
import { getCurrentScope, onScopeDispose } from 'vue'

export function useAlive(): () => boolean {
  let alive = true
  if (getCurrentScope()) onScopeDispose(() => (alive = false))
  return () => alive
}
