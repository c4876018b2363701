// Which stores are still staging deals, as the browser tells it: each store holds a lock named by its
// key while it runs, and the browser lets go of every lock of a page that is closed or crashed. What a
// gone page staged in the shared connection is cleared by the next store of any page.

const PREFIX = 'lrv-staging-'

type Locks = Pick<LockManager, 'request' | 'query'>

// Absent where the page runs without the browser's locks: there no store can tell another's end.
function locks(): Locks | null {
  return typeof navigator !== 'undefined' && navigator.locks ? navigator.locks : null
}

// Runs the store while it holds its key's lock.
export function whileStaging<T>(key: string, store: () => Promise<T>): Promise<T> {
  const manager = locks()
  return manager ? manager.request(PREFIX + key, store) : store()
}

// Of the keys that staged rows carry (`staged` reads them, before the locks are asked), those whose
// store no page runs any more.
export async function goneStores(staged: () => Promise<string[]>): Promise<string[]> {
  const manager = locks()
  if (!manager) return []
  const keys = await staged()
  if (keys.length === 0) return []
  const { held = [] } = await manager.query()
  const running = new Set(held.map((lock) => lock.name))
  return keys.filter((key) => !running.has(PREFIX + key))
}
