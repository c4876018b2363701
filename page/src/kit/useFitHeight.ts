// A chart's height within the room its scrolling frame leaves below the chart's top, so that the
// whole chart, its axes included, shows without scrolling: the wanted height while it fits, else
// the room, never less than a floor. Where the room is under the floor the frame scrolls the
// chart's foot into view instead of leaving it under what follows the frame, and back where it was
// when the chart goes, unless the user scrolled it since; never so far that an element marked
// `data-fit-keep` above the chart (the dashboard's tab row) leaves the frame's top. Only inside a frame
// marked `data-fit-charts` (the window's body above the bottom list); anywhere else the wanted
// height stands.
import { computed, nextTick, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export const FIT_ATTRIBUTE = 'data-fit-charts'
export const KEEP_ATTRIBUTE = 'data-fit-keep'

// The wanted height while the room holds it, else the room, never under the floor; without a
// room (outside a fitting frame) the wanted height.
export function fitHeight(wanted: number, room: number | null, floor: number): number {
  return room === null ? wanted : Math.max(floor, Math.min(wanted, room))
}

// The frame's scroll position that shows a chart `height` high at `top` (in the frame's content)
// with `below` pixels under it, moving as little as it can and never past the chart's top nor past
// `most`; null when it shows so already.
export function scrollToShow(
  view: { scrollTop: number; clientHeight: number },
  top: number,
  height: number,
  below: number,
  most = Infinity,
): number | null {
  const foot = Math.min(top, Math.floor(most), top + height + below - view.clientHeight)
  return view.scrollTop < foot ? Math.ceil(foot) : null
}

function frameOf(el: HTMLElement): HTMLElement | null {
  return el.closest<HTMLElement>(`[${FIT_ATTRIBUTE}]`)
}

function topIn(frame: HTMLElement, el: HTMLElement): number {
  return el.getBoundingClientRect().top - frame.getBoundingClientRect().top + frame.scrollTop
}

// The top, in the frame's content, of the first kept element above the chart; none without one.
function keptTop(frame: HTMLElement, chart: HTMLElement): number {
  const kept = [...frame.querySelectorAll<HTMLElement>(`[${KEEP_ATTRIBUTE}]`)].find(
    (k) => k.compareDocumentPosition(chart) & Node.DOCUMENT_POSITION_FOLLOWING,
  )
  return kept ? topIn(frame, kept) : Infinity
}

// The room in pixels below the top of `el`, as the frame shows it scrolled to its top, less
// `below` pixels kept for what follows the chart; null outside a fitting frame.
export function roomBelow(el: HTMLElement, below: number): number | null {
  const frame = frameOf(el)
  if (!frame) return null
  return Math.floor(frame.clientHeight - topIn(frame, el) - below)
}

// The elements from `el`'s parent up to the frame itself: whatever grows or wraps above the chart
// changes the height of one of them.
function ancestorsUpTo(el: HTMLElement, frame: HTMLElement): HTMLElement[] {
  const chain: HTMLElement[] = []
  for (let at = el.parentElement; at; at = at.parentElement) {
    chain.push(at)
    if (at === frame) break
  }
  return chain
}

export function useFitHeight(el: Ref<HTMLElement | null>, wanted: () => number, { below = 0, floor = 200 } = {}) {
  const room = ref<number | null>(null)
  const height = computed(() => fitHeight(wanted(), room.value, floor))
  let shown = true
  // the frame's scroll position before the chart moved it, and the one the chart set
  let scrolled: { frame: HTMLElement; from: number; to: number } | null = null
  const measure = () => {
    room.value = el.value ? roomBelow(el.value, below) : null
    if (room.value !== null && room.value < floor) void showFoot()
  }
  // once the floor height is drawn, the frame scrolls down to the chart's foot
  async function showFoot() {
    await nextTick()
    const chart = el.value
    const frame = chart && shown ? frameOf(chart) : null
    if (!chart || !frame) return
    const to = scrollToShow(frame, topIn(frame, chart), height.value, below, keptTop(frame, chart))
    if (to === null) return
    const from = scrolled?.frame === frame ? scrolled.from : frame.scrollTop
    frame.scrollTop = to
    scrolled = { frame, from, to: frame.scrollTop }
  }
  let observer: ResizeObserver | null = null
  onMounted(() => {
    measure()
    window.addEventListener('resize', measure)
    const frame = el.value ? frameOf(el.value) : null
    if (el.value && frame && typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(measure)
      for (const box of ancestorsUpTo(el.value, frame)) observer.observe(box)
    }
  })
  onBeforeUnmount(() => {
    shown = false
    if (scrolled && scrolled.frame.scrollTop === scrolled.to) scrolled.frame.scrollTop = scrolled.from
    window.removeEventListener('resize', measure)
    observer?.disconnect()
  })
  return height
}
