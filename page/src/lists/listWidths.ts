// The list pages' group tables share one column layout; a figure column is as wide as its own
// width or as the widest text it holds in any group, whichever is more, so that no figure is cut.
// The widths reach the tables' style sheet as variables on the blocks' common frame, with the
// frame's least width (`--lt-min`) that follows from them.

// An advance of the monospaced font at most, and of a capital in the proportional one, in em.
const FIGURE_EM = 0.62
const LETTER_EM = 0.7

export interface ListColumnWidth {
  key: string
  // the column's own width in em of the table's font
  em: number
  // written in the proportional font (a symbol), else in the monospaced one
  letters?: boolean
}

// The table's font against the frame's.
const TABLE_SCALE = 0.93

// CSS widths by column of the texts' rows, as variables `--lt-w-<key>`, and `--lt-min` from
// `fixed` (the check box, the name's least width, paddings and borders) and the columns.
export function listWidthStyle(
  columns: readonly ListColumnWidth[],
  rows: Iterable<Readonly<Record<string, string>>>,
  fixed: string,
): Record<string, string> {
  const longest = new Map<string, number>()
  for (const row of rows)
    for (const c of columns) longest.set(c.key, Math.max(longest.get(c.key) ?? 0, row[c.key]?.length ?? 0))
  const style: Record<string, string> = {}
  const widths = columns.map((c) => {
    const em = Math.max(c.em, (longest.get(c.key) ?? 0) * (c.letters ? LETTER_EM : FIGURE_EM))
    const width = `${Number(em.toFixed(2))}em`
    style[`--lt-w-${c.key}`] = width
    return width
  })
  style['--lt-min'] = `calc(${fixed} + (${widths.join(' + ')}) * ${TABLE_SCALE})`
  return style
}

// The figure columns both lists have, at their own widths.
export const figureWidthColumns: readonly ListColumnWidth[] = Object.freeze([
  { key: 'pl', em: 7.5 },
  { key: 'tr', em: 4.5 },
  { key: 'wr', em: 4.5 },
  { key: 'pf', em: 3.5 },
  { key: 'stab', em: 4.5 },
  { key: 'sym', em: 4.5 },
  { key: 'ddusd', em: 6 },
  { key: 'dd', em: 4.5 },
  { key: 'wl', em: 4.5 },
  { key: 'retdd', em: 3.5 },
  { key: 'avgw', em: 5.5 },
  { key: 'avgl', em: 5.5 },
])
