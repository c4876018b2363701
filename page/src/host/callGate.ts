// Keeps the page's calls in serve mode within the browser's connections to the host: at most
// `limit` ordinary calls in flight, the others waiting in the order they came. A browser opens six
// connections to one host, so with five ordinary calls waiting on their lanes one stays free for
// the calls the host answers at once (cancels, the updater's events), which never wait here.

export type CallGate = <T>(call: () => Promise<T>) => Promise<T>

export function createCallGate(limit: number): CallGate {
  let running = 0
  const waiting: Array<() => void> = []
  return async <T>(call: () => Promise<T>): Promise<T> => {
    if (running >= limit) await new Promise<void>((resolve) => waiting.push(resolve))
    else running += 1
    try {
      return await call()
    } finally {
      // The slot passes to the next waiting call, or is freed.
      const next = waiting.shift()
      if (next) next()
      else running -= 1
    }
  }
}
