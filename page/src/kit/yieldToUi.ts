// Resolves after the page has had its turn: long work on the page thread awaits it between
// slices. A message posted to the page's own channel comes back as a new task at once, while a
// zero-delay timer is held back 4 ms once timers nest; where there is no channel the timer serves.
// A chain of messages lets Chromium paint between them but starves WebKit's rendering, so on a
// visible page a yield that finds no frame drawn for `FRAME_DUE_MS` waits for the next frame and
// comes back in a task after it (the frame painted), or after `FRAME_WAIT_MS` if none comes. The
// work never runs longer than the due time between frames, however long a frame takes to paint
// (software GL), so that the longest gap is that time and one frame's painting.
const waiting: (() => void)[] = []
let channel: MessageChannel | null = null

export const FRAME_DUE_MS = 50
export const FRAME_WAIT_MS = 100

// When the last frame was seen (on the wall clock, which tests that step the page clock leave be),
// and whether a frame callback is asked for.
let lastFrame = -Infinity
let frameAsked = false

function pageChannel(): MessageChannel {
  if (channel) return channel
  const made = new MessageChannel()
  made.port1.onmessage = () => waiting.shift()?.()
  channel = made
  return made
}

function viaMessage(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0))
  return new Promise((resolve) => {
    waiting.push(resolve)
    pageChannel().port2.postMessage(null)
  })
}

function paints(): boolean {
  return (
    typeof requestAnimationFrame === 'function' &&
    typeof document !== 'undefined' &&
    document.visibilityState === 'visible'
  )
}

// Keeps one frame callback asked for while yields come, so the time of the last frame is known.
function watchFrames(): void {
  if (frameAsked) return
  frameAsked = true
  requestAnimationFrame(() => {
    frameAsked = false
    lastFrame = Date.now()
  })
}

function viaFrame(): Promise<void> {
  return new Promise((resolve) => {
    let done = false
    const next = () => {
      if (done) return
      done = true
      clearTimeout(timer)
      void viaMessage().then(() => {
        lastFrame = Date.now()
        resolve()
      })
    }
    const timer = setTimeout(next, FRAME_WAIT_MS)
    requestAnimationFrame(next)
  })
}

export function yieldToUi(): Promise<void> {
  if (!paints()) return viaMessage()
  const now = Date.now()
  if (lastFrame === -Infinity) lastFrame = now
  if (now - lastFrame < FRAME_DUE_MS) {
    watchFrames()
    return viaMessage()
  }
  return viaFrame()
}
