// The expert's input rows as the parameters dialog edits them, and as the commands take them.

// A row as the preset and .set commands answer it; a number editor may leave a number in `value`.
export interface EaParam {
  name: string
  value: string | number
  kind: string
  ptype: string
}

// A row as the commands take it.
export interface EaParamIn {
  name: string
  value: string
  kind: string
}

export type ParamEditor = 'bool' | 'int' | 'double' | 'text'

function isNamed(row: EaParam): boolean {
  return row.name.trim() !== ''
}

// The parameter rows that carry a name; heading rows never count.
export function countNamedParams(rows: readonly EaParam[]): number {
  return rows.filter((r) => r.kind !== 'group' && isNamed(r)).length
}

// Headings and named rows, in order, with every value as text.
export function serializeParams(rows: readonly EaParam[]): EaParamIn[] {
  return rows
    .filter((r) => r.kind === 'group' || isNamed(r))
    .map((r) => ({ name: r.name, value: String(r.value), kind: r.kind }))
}

export function paramEditor(ptype: string): ParamEditor {
  return ptype === 'bool' || ptype === 'int' || ptype === 'double' ? ptype : 'text'
}

// What a number box stores: the number its text reads as, or the text itself when that is empty
// or no finite number (so "1e999" is not turned into Infinity).
export function numberEditorValue(text: string): string | number {
  if (text.trim() === '') return text
  const n = Number(text)
  return Number.isFinite(n) ? n : text
}
