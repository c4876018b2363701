// Bounds of the texts a cloud answer may carry, each field's sensible size: an answer beyond one
// fails its call with one line instead of reaching a view.
import { invalidResponse, type CloudError } from './cloudError'

// The largest real backtest with all its deals travels in well under this.
export const MAX_ANSWER_BYTES = 64 * 1024 * 1024

export const TEXT_BOUNDS = {
  email: 254,
  name: 1024,
  errorLine: 1024,
  // any other text: a description, release notes, a deal comment
  text: 64 * 1024,
} as const

// The deepest nesting of lists and objects an answer may have: far beyond any record of the
// service, and shallow enough that every later step (the list's copy, the host's bridge) can
// walk it with the stack.
export const MAX_ANSWER_DEPTH = 256

// The first text anywhere in the value longer than the bound, or the first value nested deeper
// than MAX_ANSWER_DEPTH, named by its path; walked with a list of its own, so that no nesting
// depth can overflow the stack.
function longText(value: unknown, bound: number, where: string): string | null {
  // each entry: a value, the path of its parent, its key there and its depth; paths are joined
  // only to name a value that is refused
  const pending: [unknown, string, string, number][] = [[value, '', where, 0]]
  for (let next = pending.pop(); next !== undefined; next = pending.pop()) {
    const [at, parent, key, depth] = next
    if (typeof at === 'string') {
      if (at.length > bound) return `${joined(parent, key) || 'a text'} is longer than ${bound} characters`
    } else if (typeof at === 'object' && at !== null) {
      const path = joined(parent, key)
      if (depth >= MAX_ANSWER_DEPTH) return `${path || 'the answer'} is nested more than ${MAX_ANSWER_DEPTH} levels deep`
      if (Array.isArray(at)) for (let i = at.length - 1; i >= 0; i--) pending.push([at[i], path, String(i), depth + 1])
      else for (const [k, v] of Object.entries(at)) pending.push([v, path, k, depth + 1])
    }
  }
  return null
}

function joined(parent: string, key: string): string {
  return parent && key ? `${parent}.${key}` : parent || key
}

// Refuses an answer holding a text over the bound of any text, or nested too deep.
export function overlongText(status: number, value: unknown): CloudError | null {
  const found = longText(value, TEXT_BOUNDS.text, '')
  return found === null ? null : invalidResponse(status, found)
}

// Refuses an answer whose text at one of `fields` (paths into it, such as "user.email") is over
// that field's own bound.
export function overlongField(status: number, value: unknown, fields: Record<string, number>): CloudError | null {
  for (const [path, bound] of Object.entries(fields)) {
    let at: unknown = value
    for (const key of path.split('.')) at = typeof at === 'object' && at !== null ? (at as Record<string, unknown>)[key] : undefined
    const found = longText(at, bound, path)
    if (found !== null) return invalidResponse(status, found)
  }
  return null
}
