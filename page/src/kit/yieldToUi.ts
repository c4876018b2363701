// Resolves after the page has had its turn: long work on the page thread awaits it between
// slices. A message posted to the page's own channel comes back as a new task at once, while a
// zero-delay timer is held back 4 ms once timers nest; where there is no channel the timer serves.
const waiting: (() => void)[] = []
let channel: MessageChannel | null = null

function pageChannel(): MessageChannel {
  if (channel) return channel
  const made = new MessageChannel()
  made.port1.onmessage = () => waiting.shift()?.()
  channel = made
  return made
}

export function yieldToUi(): Promise<void> {
  if (typeof MessageChannel !== 'function') return new Promise((resolve) => setTimeout(resolve, 0))
  return new Promise((resolve) => {
    waiting.push(resolve)
    pageChannel().port2.postMessage(null)
  })
}
