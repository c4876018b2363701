// How many of a view's heavy parts to draw: one more at each turn of the page after mount, up to
// `total`, so that opening the view never draws them all in one piece. Stops with the view.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import { yieldToUi } from './yieldToUi'

export function useStagedCount(total: () => number, pause: () => Promise<void> = yieldToUi): Ref<number> {
  const drawn = ref(0)
  let alive = true
  onMounted(async () => {
    while (alive && drawn.value < total()) {
      await pause()
      if (alive) drawn.value += 1
    }
  })
  onBeforeUnmount(() => (alive = false))
  return drawn
}
