// The hidden edges of a frame that scrolls sideways (scrollEdges), followed as it scrolls, as it
// or its content changes size, and until the view is gone.
import { onBeforeUnmount, onMounted, shallowRef, type Ref } from 'vue'
import { NO_EDGES, scrollEdges, type ScrollEdges } from './scrollEdges'

export function useScrollEdges(frame: Ref<HTMLElement | null>): Ref<ScrollEdges> {
  const edges = shallowRef<ScrollEdges>(NO_EDGES)
  const measure = () => {
    const el = frame.value
    if (!el) return
    const next = scrollEdges(el)
    const was = edges.value
    if ((Object.keys(next) as (keyof ScrollEdges)[]).some((k) => next[k] !== was[k])) edges.value = next
  }
  let observer: ResizeObserver | null = null
  onMounted(() => {
    const el = frame.value
    if (!el) return
    el.addEventListener('scroll', measure, { passive: true })
    if (typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(measure)
      observer.observe(el)
      for (const child of el.children) observer.observe(child)
    }
    measure()
  })
  onBeforeUnmount(() => {
    frame.value?.removeEventListener('scroll', measure)
    observer?.disconnect()
  })
  return edges
}
