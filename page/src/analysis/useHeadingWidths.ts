// The one-line widths of a table's headings, in px, keyed by column: each heading holds a probe
// (an element marked data-head-probe with its data-col) that draws its text on one line out of the
// layout. Measured again when the columns or the language change and once the fonts have loaded;
// nothing is measured once the view is gone.
import { nextTick, onBeforeUnmount, onMounted, shallowRef, watch, type Ref } from 'vue'

export function useHeadingWidths(table: Ref<HTMLElement | null>, shown: () => unknown): Ref<ReadonlyMap<string, number>> {
  const widths = shallowRef<ReadonlyMap<string, number>>(new Map())
  let alive = true
  const measure = () => {
    if (!alive || !table.value) return
    const next = new Map<string, number>()
    for (const probe of table.value.querySelectorAll<HTMLElement>('[data-head-probe]'))
      next.set(probe.dataset.col ?? '', probe.getBoundingClientRect().width)
    const was = widths.value
    if (next.size !== was.size || [...next].some(([k, w]) => Math.abs((was.get(k) ?? -1) - w) > 0.5)) widths.value = next
  }
  onMounted(() => {
    measure()
    document.fonts?.ready.then(measure, () => undefined)
  })
  watch(shown, () => nextTick(measure))
  onBeforeUnmount(() => (alive = false))
  return widths
}
