// Escape closes a dialog while it is open, wherever the keyboard focus is.
import { onBeforeUnmount, onMounted } from 'vue'

export function onEscape(active: () => boolean, close: () => void): void {
  const listener = (e: KeyboardEvent) => {
    if (e.key !== 'Escape' || !active()) return
    e.preventDefault()
    close()
  }
  onMounted(() => window.addEventListener('keydown', listener))
  onBeforeUnmount(() => window.removeEventListener('keydown', listener))
}
