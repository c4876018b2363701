// Escape closes the dialog or overlay on top, wherever the keyboard focus is: of the open ones,
// the one opened last. While a dialog with a box is on top, Tab and Shift+Tab go round the tab
// stops inside its box and never reach the page behind it.
import { onBeforeUnmount, onMounted, watch } from 'vue'
import { STOP_SELECTOR, isTabKey, isTabStop, tabTarget } from './dialogFocus'

interface EscapeEntry {
  active: () => boolean
  close: () => void
  box: () => HTMLElement | null
  openedAt: number
}

const entries = new Set<EscapeEntry>()
let openings = 0

function topEntry(): EscapeEntry | null {
  let top: EscapeEntry | null = null
  for (const entry of entries) if (entry.active() && (!top || entry.openedAt > top.openedAt)) top = entry
  return top
}

export function tabStops(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(STOP_SELECTOR)].filter((el) =>
    isTabStop({
      disabled: (el as HTMLButtonElement).disabled === true || (el as HTMLInputElement).type === 'hidden',
      tabIndex: el.tabIndex,
      drawn: el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden',
    }),
  )
}

// Moves the focus at the box's ends and from outside its stops; true when it did.
function keepFocusIn(box: HTMLElement, backwards: boolean): boolean {
  const stops = tabStops(box)
  const at = tabTarget(stops.length, stops.indexOf(document.activeElement as HTMLElement), backwards)
  if (at === null) return false
  if (at >= 0) stops[at]!.focus()
  else box.focus()
  return true
}

function onKeydown(e: KeyboardEvent) {
  const tab = isTabKey(e.key, e.code)
  if (e.key !== 'Escape' && !tab) return
  const top = topEntry()
  if (!top) return
  if (!tab) {
    e.preventDefault()
    top.close()
    return
  }
  const box = top.box()
  if (box && keepFocusIn(box, e.shiftKey)) e.preventDefault()
}

// `box` gives the dialog's box, inside which Tab keeps the focus while the dialog is on top.
export function onEscape(active: () => boolean, close: () => void, box: () => HTMLElement | null = () => null): void {
  const entry: EscapeEntry = { active, close, box, openedAt: 0 }
  watch(
    active,
    (open) => {
      if (open) entry.openedAt = ++openings
    },
    { immediate: true },
  )
  onMounted(() => {
    if (entries.size === 0) window.addEventListener('keydown', onKeydown)
    entries.add(entry)
  })
  onBeforeUnmount(() => {
    entries.delete(entry)
    if (entries.size === 0) window.removeEventListener('keydown', onKeydown)
  })
}
