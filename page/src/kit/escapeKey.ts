// Escape closes the dialog or overlay on top, wherever the keyboard focus is: of the open ones,
// the one opened last.
import { onBeforeUnmount, onMounted, watch } from 'vue'

interface EscapeEntry {
  active: () => boolean
  close: () => void
  openedAt: number
}

const entries = new Set<EscapeEntry>()
let openings = 0

function onKeydown(e: KeyboardEvent) {
  if (e.key !== 'Escape') return
  let top: EscapeEntry | null = null
  for (const entry of entries) if (entry.active() && (!top || entry.openedAt > top.openedAt)) top = entry
  if (!top) return
  e.preventDefault()
  top.close()
}

export function onEscape(active: () => boolean, close: () => void): void {
  const entry: EscapeEntry = { active, close, openedAt: 0 }
  watch(
    active,
    (open) => {
      if (open) entry.openedAt = ++openings
    },
    { immediate: true },
  )
  onMounted(() => {
    if (entries.size === 0) window.addEventListener('keydown', onKeydown)
    entries.add(entry)
  })
  onBeforeUnmount(() => {
    entries.delete(entry)
    if (entries.size === 0) window.removeEventListener('keydown', onKeydown)
  })
}
