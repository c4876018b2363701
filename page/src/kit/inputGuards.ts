// Keeps the web view from acting as a browser: no reload, save, print, find or history keys,
// no browser menu outside text fields, no file opened by dropping it on the window.

const MENU_ALLOWED = ".selectable, input, textarea, [contenteditable='true']"

function menuAllowed(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  if (target.tagName === 'INPUT' || target.tagName === 'TEXTAREA') return true
  if (target instanceof HTMLElement && target.isContentEditable) return true
  return target.closest(MENU_ALLOWED) !== null
}

function browserKey(e: KeyboardEvent): boolean {
  const key = (e.key ?? '').toLowerCase()
  const ctrl = e.ctrlKey || e.metaKey
  if (key === 'f5') return true
  if (ctrl && ['r', 's', 'p', 'f', 'g'].includes(key)) return true
  return e.altKey && (key === 'arrowleft' || key === 'arrowright')
}

export function installInputGuards(win: Window = window): void {
  win.addEventListener(
    'contextmenu',
    (e) => {
      if (!menuAllowed(e.target)) e.preventDefault()
    },
    { capture: true },
  )
  win.addEventListener('dragover', (e) => e.preventDefault())
  win.addEventListener('drop', (e) => e.preventDefault())
  win.document.addEventListener('dragstart', (e) => {
    const target = e.target
    if (target instanceof Element && (target.tagName === 'IMG' || target.tagName === 'A')) e.preventDefault()
  })
  win.addEventListener(
    'keydown',
    (e) => {
      if (browserKey(e)) e.preventDefault()
    },
    { capture: true },
  )
}
