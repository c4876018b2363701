// A chart's height within the room its scrolling frame leaves below the chart's top, so that the
// whole chart, its axes included, shows without scrolling: the wanted height while it fits, else
// the room, never less than a floor. Only inside a frame marked `data-fit-charts` (the window's
// body above the bottom list); anywhere else the wanted height stands.
import { computed, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export const FIT_ATTRIBUTE = 'data-fit-charts'

// The room in pixels below the top of `el`, as the frame shows it scrolled to its top, less
// `below` pixels kept for what follows the chart; null outside a fitting frame.
export function roomBelow(el: HTMLElement, below: number): number | null {
  const frame = el.closest<HTMLElement>(`[${FIT_ATTRIBUTE}]`)
  if (!frame) return null
  const top = el.getBoundingClientRect().top - frame.getBoundingClientRect().top + frame.scrollTop
  return Math.floor(frame.clientHeight - top - below)
}

export function useFitHeight(el: Ref<HTMLElement | null>, wanted: () => number, { below = 0, floor = 200 } = {}) {
  const room = ref<number | null>(null)
  const measure = () => {
    room.value = el.value ? roomBelow(el.value, below) : null
  }
  let observer: ResizeObserver | null = null
  onMounted(() => {
    measure()
    window.addEventListener('resize', measure)
    const frame = el.value?.closest(`[${FIT_ATTRIBUTE}]`)
    if (frame && typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(measure)
      // the frame's own height, and what stands above the chart in it
      observer.observe(frame)
      if (el.value?.parentElement) observer.observe(el.value.parentElement)
    }
  })
  onBeforeUnmount(() => {
    window.removeEventListener('resize', measure)
    observer?.disconnect()
  })
  return computed(() => (room.value === null ? wanted() : Math.max(floor, Math.min(wanted(), room.value))))
}
