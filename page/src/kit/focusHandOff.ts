// Keeps the keyboard where work was started. A control that starts work is disabled or hidden while
// the work runs, and the browser then drops the focus to the page's body: here the focus goes to the
// element that acts while the work runs (its Stop, else its progress), and back to the control that
// started it when the work ends. A focus the user has moved elsewhere is left alone.
import { nextTick, watch } from 'vue'
import { focusDropped } from './dialogFocus'

type Target = HTMLElement | null | undefined

// `starters`: the controls that start the work (the first is the one the focus comes back to when
// the work was started from none of them); `holder`: the element that acts while `busy` holds, read
// again as the view draws it.
export function useFocusHandOff(busy: () => boolean, starters: () => Target[], holder: () => Target): void {
  let carrying = false
  // the starter the focus was on, by its place among `starters`: a starter drawn anew is found again
  let origin = 0
  watch(
    () => [busy(), holder()] as const,
    ([on, next], [, prev]) => {
      const active = document.activeElement
      const started = starters().findIndex((el) => el && el === active)
      if (started >= 0) origin = started
      if (started >= 0 || (prev && active === prev)) carrying = true
      else if (!focusDropped(active, document.body)) carrying = false
      if (!carrying) return
      const back = origin
      if (!on) {
        carrying = false
        origin = 0
      }
      void nextTick(() => {
        const drawn = starters()
        const target = on ? next : drawn[back]?.isConnected ? drawn[back] : drawn.find((el) => el?.isConnected)
        const now = document.activeElement
        if (target && (focusDropped(now, document.body) || now === prev || drawn.includes(now as HTMLElement))) target.focus()
      })
    },
    { flush: 'pre' },
  )
}

// The dialog that holds the element: it holds the keyboard for a dialog's control that has no Stop.
export function dialogOf(el: Target): HTMLElement | null {
  return el?.closest<HTMLElement>('[role="dialog"]') ?? null
}
