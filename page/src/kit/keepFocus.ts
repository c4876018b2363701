// Keeps the keyboard on a control whose own action disables, hides or closes it. Called as the
// action starts; the answer is called once it has ended: when the control held the keyboard and the
// browser then dropped it to the page, the keyboard goes back to the control, or where it can no
// longer hold it, to `next`. A focus the user has moved elsewhere is left alone.
import { nextTick } from 'vue'
import { focusDropped } from './dialogFocus'

type Target = HTMLElement | null | undefined

function holdsKeyboard(el: Target): el is HTMLElement {
  return !!el && el.isConnected && !el.matches(':disabled') && el.getClientRects().length > 0
}

export function keepFocus(control: Target, next: () => Target): () => Promise<void> {
  const held = !!control && document.activeElement === control
  return async () => {
    if (!held) return
    await nextTick()
    const now = document.activeElement
    if (!focusDropped(now, document.body) && now !== control) return
    if (holdsKeyboard(control)) {
      if (now !== control) control.focus()
      return
    }
    const target = next()
    if (holdsKeyboard(target)) target.focus()
  }
}
