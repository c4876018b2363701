// The drawn rows of a long table as the user scrolls: only the rows near the screen are in the
// page, with spacers standing in for the others, so a list of thousands draws as fast as a short one.
import { computed, onBeforeUnmount, onMounted, onUpdated, ref, type Ref } from 'vue'
import { rowWindow } from './rowWindow'

// rows drawn beyond each edge of the screen, in pixels, so a quick scroll or a Tab finds them there
export const ROW_MARGIN_PX = 800

export interface RowWindowOptions {
  // the element whose top is the first row's top (the table body)
  body: Ref<HTMLElement | null>
  count: () => number
  // a first guess of a row's height, until a drawn row ([data-vrow]) has been measured
  rowHeight: number
  // extra height under row i (an open row's detail), 0 by default
  extraOf?: (i: number) => number
}

export function useRowWindow(options: RowWindowOptions) {
  const rowHeight = ref(options.rowHeight)
  const view = ref({ top: 0, bottom: window.innerHeight })
  let frame = 0

  // The screen's edges from the body's top; the screen contains every scrolling box above it.
  function place() {
    frame = 0
    const body = options.body.value
    if (!body) return
    const top = body.getBoundingClientRect().top
    const next = { top: -top, bottom: window.innerHeight - top }
    if (next.top !== view.value.top || next.bottom !== view.value.bottom) view.value = next
  }

  function schedule() {
    if (!frame) frame = requestAnimationFrame(place)
  }

  function measure() {
    const row = options.body.value?.querySelector<HTMLElement>('[data-vrow]')
    const h = row?.offsetHeight ?? 0
    if (h > 0 && h !== rowHeight.value) rowHeight.value = h
  }

  const drawn = computed(() => {
    const extraOf = options.extraOf
    const h = rowHeight.value
    return rowWindow(
      options.count(),
      extraOf ? (i) => h + extraOf(i) : () => h,
      view.value.top,
      view.value.bottom,
      ROW_MARGIN_PX,
    )
  })

  onMounted(() => {
    document.addEventListener('scroll', schedule, { capture: true, passive: true })
    window.addEventListener('resize', schedule)
    place()
    measure()
  })
  onUpdated(() => {
    measure()
    schedule()
  })
  onBeforeUnmount(() => {
    document.removeEventListener('scroll', schedule, { capture: true })
    window.removeEventListener('resize', schedule)
    if (frame) cancelAnimationFrame(frame)
  })

  return { drawn, rowHeight }
}
