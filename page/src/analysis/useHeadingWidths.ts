// The one-line widths of a table's headings, in px, keyed by column: each heading holds a probe
// (an element marked data-head-probe with its data-col) that draws its text on one line out of the
// layout. Measured whenever a probe changes size (a font that loads, another language, another
// theme's font size) and when the columns change; nothing is measured once the view is gone.
import { nextTick, onBeforeUnmount, onMounted, shallowRef, watch, type Ref } from 'vue'

export function useHeadingWidths(table: Ref<HTMLElement | null>, shown: () => unknown): Ref<ReadonlyMap<string, number>> {
  const widths = shallowRef<ReadonlyMap<string, number>>(new Map())
  let alive = true
  const probes = () => [...(table.value?.querySelectorAll<HTMLElement>('[data-head-probe]') ?? [])]
  const measure = () => {
    if (!alive) return
    const next = new Map(probes().map((p) => [p.dataset.col ?? '', p.getBoundingClientRect().width]))
    const was = widths.value
    if (next.size !== was.size || [...next].some(([k, w]) => Math.abs((was.get(k) ?? -1) - w) > 0.5)) widths.value = next
  }
  const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null
  const follow = () => {
    if (!alive) return
    observer?.disconnect()
    for (const p of probes()) observer?.observe(p)
    measure()
  }
  onMounted(follow)
  watch(shown, () => nextTick(follow))
  onBeforeUnmount(() => {
    alive = false
    observer?.disconnect()
  })
  return widths
}
