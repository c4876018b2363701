// A list page's selection of row ids, in the order they were ticked.
export function toggled(selection: readonly number[], id: number): number[] {
  return selection.includes(id) ? selection.filter((x) => x !== id) : [...selection, id]
}

// A block's box: on adds the block's rows not yet selected, off takes them all out.
export function blockToggled(selection: readonly number[], ids: readonly number[], on: boolean): number[] {
  if (on) return [...selection, ...ids.filter((id) => !selection.includes(id))]
  return selection.filter((id) => !ids.includes(id))
}
