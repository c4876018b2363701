// A list shown again after a dashboard's Back: the focus, dropped with the Back button, goes to the
// control the list draws for what was open, once the list is loaded.
import { nextTick, watch, type Ref } from 'vue'
import { focusDropped } from './dialogFocus'

export function useReturnFocus(root: Ref<HTMLElement | null>, ready: () => boolean, target: () => string | null): void {
  watch(
    ready,
    async (loaded) => {
      const selector = target()
      if (!loaded || !selector) return
      await nextTick()
      const el = root.value?.querySelector<HTMLElement>(selector)
      if (el && focusDropped(document.activeElement, document.body)) el.focus()
    },
    { immediate: true },
  )
}
