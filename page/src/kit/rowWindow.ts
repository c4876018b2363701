// Which rows of a long table are drawn: those that meet the part of the screen in view, widened by
// a margin on both sides, with the heights of the rows left out above and below for spacers.

export interface RowWindow {
  // rows [start, end) are drawn
  start: number
  end: number
  // pixels of the rows left out before `start` and after `end`
  before: number
  after: number
}

// `top` and `bottom` are the edges of the view measured from the first row's top; `heightOf(i)` is
// the height of row i.
export function rowWindow(
  count: number,
  heightOf: (i: number) => number,
  top: number,
  bottom: number,
  margin: number,
): RowWindow {
  const from = top - margin
  const to = bottom + margin
  let y = 0
  let start = 0
  while (start < count && y + heightOf(start) <= from) y += heightOf(start++)
  const before = y
  let end = start
  while (end < count && y < to) y += heightOf(end++)
  let after = 0
  for (let i = end; i < count; i++) after += heightOf(i)
  return { start, end, before, after }
}
