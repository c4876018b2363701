// Where the keyboard focus goes in a dialog: among its tab stops in document order, Tab after the
// last comes back to the first and Shift+Tab before the first goes to the last.

// what a tab stop is made of, read from the element
export interface StopCandidate {
  disabled: boolean
  tabIndex: number
  // not drawn: display none, hidden, or inside a closed element
  drawn: boolean
}

export const STOP_SELECTOR = 'a[href], button, input, select, textarea, [tabindex]'

export function isTabStop(c: StopCandidate): boolean {
  return !c.disabled && c.drawn && c.tabIndex >= 0
}

// The index of the stop Tab (or Shift+Tab) moves to, from the focused stop's index (-1 when the
// focus is on none of them): -1 when there is no stop, null where the browser's own step stays
// inside (between two stops, so a date field's parts are still stepped through).
export function tabTarget(count: number, current: number, backwards: boolean): number | null {
  if (count <= 0) return -1
  if (current < 0 || current >= count) return backwards ? count - 1 : 0
  if (backwards) return current === 0 ? count - 1 : null
  return current === count - 1 ? 0 : null
}

// Whether the focus was dropped: on nothing, or on the document's body.
export function focusDropped(active: unknown, body: unknown): boolean {
  return active === null || active === undefined || active === body
}

// Whether the key is Tab: WebKitGTK names Shift+Tab (GTK's ISO_Left_Tab) "Unidentified", so its
// physical key tells it there.
export function isTabKey(key: string, code: string): boolean {
  return key === 'Tab' || (key === 'Unidentified' && code === 'Tab')
}
