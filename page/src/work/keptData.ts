// Data the page sent the worker once and refers to by its number in later asks: the last few sets
// are kept, and an ask for one no longer kept fails with DATA_GONE, so that the page sends it again.
import { DATA_GONE } from './workProtocol'

const KEPT = 2

export function keptData<T>() {
  const kept = new Map<number, T>()
  return (data: number, sent: (() => T) | null): T => {
    if (sent) {
      kept.delete(data)
      kept.set(data, sent())
      while (kept.size > KEPT) kept.delete(kept.keys().next().value!)
    }
    const found = kept.get(data)
    if (found === undefined) throw new Error(DATA_GONE)
    return found
  }
}
