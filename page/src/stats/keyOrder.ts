// The order of n records by numeric keys, the first key first, a tie by the next, and where all
// tie by position: a stable sort of positions held in typed arrays, in steps of a bounded length,
// that reads no record (the keys are read from the records beforehand). Runs are sorted by
// insertion and merged in pairs; two runs already in order are copied without comparing, and a
// pass that found every run in order before the next ends the sort.
import { stepEnds } from './stepSize'

const RUN = 16

// Whether position a's keys come no later than position b's.
function notAfter(keys: readonly Float64Array[], a: number, b: number): boolean {
  for (let k = 0; k < keys.length; k++) {
    const d = keys[k][a] - keys[k][b]
    if (d < 0) return true
    if (d > 0) return false
  }
  return true
}

export function* keyOrderSteps(keys: readonly Float64Array[], n: number): Generator<void, Uint32Array, void> {
  let from = new Uint32Array(n)
  for (let lo = 0; lo < n; lo += RUN) {
    const hi = Math.min(lo + RUN, n)
    for (let i = lo; i < hi; i++) {
      let j = i
      while (j > lo && !notAfter(keys, from[j - 1], i)) {
        from[j] = from[j - 1]
        j -= 1
      }
      from[j] = i
    }
    if (hi < n) yield
  }
  let to = new Uint32Array(n)
  for (let width = RUN; width < n; width *= 2) {
    let ordered = true
    for (let lo = 0; lo < n; lo += 2 * width) {
      const mid = Math.min(lo + width, n)
      const hi = Math.min(lo + 2 * width, n)
      if (mid < hi && !notAfter(keys, from[mid - 1], from[mid])) {
        ordered = false
        let out = lo
        let i = lo
        let j = mid
        while (i < mid || j < hi) {
          to[out++] = j >= hi || (i < mid && notAfter(keys, from[i], from[j])) ? from[i++] : from[j++]
          if (out % RUN === 0) yield
        }
      } else {
        for (let at = lo; at < hi; at++) {
          to[at] = from[at]
          if (at % RUN === RUN - 1) yield
        }
        // the list is in order only where this pair also stands in order before the next
        if (hi < n && !notAfter(keys, from[hi - 1], from[hi])) ordered = false
      }
    }
    ;[from, to] = [to, from]
    if (ordered) break
  }
  return from
}

// Each record's key, a step a record.
export function* keyColumnSteps<T>(records: readonly T[], key: (record: T) => number): Generator<void, Float64Array, void> {
  const column = new Float64Array(records.length)
  for (let i = 0; i < records.length; i++) {
    column[i] = key(records[i])
    if (stepEnds(i)) yield
  }
  return column
}
