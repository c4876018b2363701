// A stable sort in steps: runs of a bounded length are sorted, then merged in pairs, with a yield
// after every run and every run's length of merged items, so that no step grows with the list. A
// run is short, so that a step costs about what a step over one deal does elsewhere. Two runs
// already in order are copied without comparing, and once a pass found every run in order before
// the next the list is sorted: a list in order, or nearly so, costs a pass or a few.
const RUN = 16

export function* sortSteps<T>(items: readonly T[], order: (a: T, b: T) => number): Generator<void, T[], void> {
  const n = items.length
  let from: T[] = new Array<T>(n)
  for (let lo = 0; lo < n; lo += RUN) {
    const run = items.slice(lo, lo + RUN).sort(order)
    for (let i = 0; i < run.length; i++) from[lo + i] = run[i]
    if (lo + RUN < n) yield
  }
  let to: T[] = new Array<T>(n)
  for (let width = RUN; width < n; width *= 2) {
    let out = 0
    let ordered = true
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(lo + width, n)
      const hi = Math.min(lo + 2 * width, n)
      if (mid < hi && order(from[mid - 1], from[mid]) > 0) {
        ordered = false
        let i = lo
        let j = mid
        while (i < mid || j < hi) {
          to[out++] = j >= hi || (i < mid && order(from[i], from[j]) <= 0) ? from[i++] : from[j++]
          if (out % RUN === 0) yield
        }
      } else {
        while (out < hi) {
          to[out] = from[out]
          out += 1
          if (out % RUN === 0) yield
        }
        // the list is in order only where this pair also stands in order before the next
        if (hi < n && order(from[hi - 1], from[hi]) > 0) ordered = false
      }
    }
    ;[from, to] = [to, from]
    if (ordered) break
  }
  return from
}

// Runs steps to their end at once.
export function runSteps<R>(steps: Generator<void, R, void>): R {
  for (;;) {
    const step = steps.next()
    if (step.done) return step.value
  }
}
