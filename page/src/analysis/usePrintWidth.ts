// The report's charts drawn at the printed page's width while it prints and at the document's
// width on screen again after: a chart canvas keeps the width it was drawn at.
import type uPlot from 'uplot'
import { onBeforeUnmount, onMounted, type Ref } from 'vue'

// a chart rebuilt since it was handed over is no longer in the page and is left alone
function widths(charts: Iterable<uPlot>): [uPlot, number][] {
  return [...charts].filter((u) => u.root.isConnected).map((u) => [u, u.root.parentElement?.clientWidth ?? 0])
}

function resize(sized: [uPlot, number][], density: number) {
  for (const [u, w] of sized) if (w > 0) u.setSize({ width: Math.floor(w) * density, height: u.height })
}

// `paperClass` gives the document the printed page's width; it is set only while measuring.
export function usePrintWidth(doc: Ref<HTMLElement | null>, charts: () => Iterable<uPlot>, paperClass: string, density: number) {
  const onBefore = () => {
    const el = doc.value
    if (!el) return
    el.classList.add(paperClass)
    const sized = widths(charts())
    el.classList.remove(paperClass)
    resize(sized, density)
  }
  const onAfter = () => resize(widths(charts()), density)
  onMounted(() => {
    window.addEventListener('beforeprint', onBefore)
    window.addEventListener('afterprint', onAfter)
  })
  onBeforeUnmount(() => {
    window.removeEventListener('beforeprint', onBefore)
    window.removeEventListener('afterprint', onAfter)
  })
}
