// A dialog's keyboard: the focus moves inside when it opens, Tab keeps it inside, Escape closes it,
// and the focus goes back to what opened it when it closes. Bind the returned ref to the box.
import { nextTick, onBeforeUnmount, ref, watch, type Ref } from 'vue'
import { focusDropped } from './dialogFocus'
import { onEscape, tabStops } from './escapeKey'

export function useDialog(active: () => boolean, close: () => void): Ref<HTMLElement | null> {
  const box = ref<HTMLElement | null>(null)
  let opener: HTMLElement | null = null
  onEscape(active, close, () => box.value)

  // the focus stays where the dialog's own code put it, inside
  function enter() {
    const el = box.value
    if (!el || !active() || el.contains(document.activeElement)) return
    const first = tabStops(el)[0]
    if (first) first.focus()
    else el.focus()
  }

  // the focus goes back only from inside the dialog or from nowhere
  function leave() {
    const back = opener
    opener = null
    if (!back?.isConnected) return
    const now = document.activeElement
    if (focusDropped(now, document.body) || box.value?.contains(now)) back.focus()
  }

  watch(
    active,
    (open) => {
      if (open) {
        const now = document.activeElement
        opener = now instanceof HTMLElement && now !== document.body ? now : null
        void nextTick(enter)
      } else leave()
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    if (active()) leave()
  })
  return box
}
