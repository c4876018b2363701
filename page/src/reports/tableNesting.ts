// Real reports nest their tables a few levels deep; the browser's HTML parser takes time quadratic
// in the depth, so a text that nests deeper is refused before any parser sees it.
export const MAX_TABLE_DEPTH = 64

const TABLE_TAG = /<(\/?)table(?=[\s/>])/gi

// The one-line refusal of a text whose tables nest deeper than the bound, else null.
export function tableNestingError(text: string): string | null {
  let depth = 0
  TABLE_TAG.lastIndex = 0
  for (let m = TABLE_TAG.exec(text); m !== null; m = TABLE_TAG.exec(text)) {
    depth = m[1] ? Math.max(0, depth - 1) : depth + 1
    if (depth > MAX_TABLE_DEPTH) return `tables nested deeper than ${MAX_TABLE_DEPTH} levels`
  }
  return null
}
