// The line of a list page's own outcome (an upload, a cloud import), shown until dismissed; an
// unmounted page takes no more lines.
import { onScopeDispose, ref } from 'vue'
import type { StatusLine } from './statusLines'

export function useStatusLine() {
  const line = ref<StatusLine | null>(null)
  let alive = true
  onScopeDispose(() => (alive = false))

  function show(text: string, failed: boolean) {
    if (alive) line.value = { text, failed }
  }

  return { line, show }
}
