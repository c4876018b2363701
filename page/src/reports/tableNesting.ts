// Real reports nest their tables a few levels deep; the browser's HTML parser takes time quadratic
// in the depth, so a text that nests deeper is refused before any parser sees it.
export const MAX_TABLE_DEPTH = 64

const TABLE_TAG = /<(\/?)table(?=[\s/>])/gi

// Longest match and the character after it: a tag this near the end of a part waits for the next.
const TAG_REACH = '</table'.length + 1

export const nestingRefusal = () => `tables nested deeper than ${MAX_TABLE_DEPTH} levels`

// The nesting of a text that arrives in parts: each `add` answers the refusal once the tables
// so far nest deeper than the bound, else null; `last` marks the final part.
export interface NestingCheck {
  add(text: string, last: boolean): string | null
}

export function createNestingCheck(): NestingCheck {
  let depth = 0
  let carried = ''
  let refused: string | null = null
  return {
    add(text, last) {
      if (refused !== null) return refused
      const s = carried + text
      const limit = last ? s.length : s.length - TAG_REACH
      let taken = 0
      TABLE_TAG.lastIndex = 0
      for (let m = TABLE_TAG.exec(s); m !== null && m.index < limit; m = TABLE_TAG.exec(s)) {
        depth = m[1] ? Math.max(0, depth - 1) : depth + 1
        taken = m.index + m[0].length
        if (depth > MAX_TABLE_DEPTH) return (refused = nestingRefusal())
      }
      carried = last ? '' : s.slice(Math.max(taken, limit))
      return null
    },
  }
}

// The one-line refusal of a text whose tables nest deeper than the bound, else null.
export function tableNestingError(text: string): string | null {
  return createNestingCheck().add(text, true)
}
