// The screen as the drawn-rows window sees it in jsdom: its height, and a table body scrolled to a
// place (jsdom lays nothing out, so the body's top is set by hand).
const initialHeight = window.innerHeight

export function setScreenHeight(px: number): void {
  Object.defineProperty(window, 'innerHeight', { value: px, configurable: true, writable: true })
}

export function restoreScreen(): void {
  setScreenHeight(initialHeight)
}

function frame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)))
}

// The body's top `y` pixels above the screen's top, then one scroll event and one frame.
export async function scrollBodyTo(body: Element, y: number): Promise<void> {
  body.getBoundingClientRect = () => ({ top: -y, bottom: 0, left: 0, right: 0, width: 0, height: 0, x: 0, y: -y, toJSON: () => ({}) })
  document.dispatchEvent(new Event('scroll'))
  await frame()
  await frame()
}
