import type { MessageContext, MessageResolver } from 'vue-i18n'

// "{name}": a letter or underscore, then letters, digits, underscores, dollar signs or hyphens.
const PLACEHOLDER = /\{([A-Za-z_][A-Za-z0-9_$-]*)\}/

// What the resolver answers for a path that ends at no text; not null, so no flat-key lookup follows.
const NO_TEXT = false

// Shortest decimal that reads back as the same number, never in exponent form.
export function plainDecimal(value: number): string {
  const shortest = String(value)
  const exp = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(shortest)
  if (!exp) return shortest
  const [, sign, lead, fraction = '', power] = exp
  const digits = lead + fraction
  const shift = Number(power)
  if (shift >= 0) return sign + digits + '0'.repeat(shift - fraction.length)
  return sign + '0.' + '0'.repeat(-shift - 1) + digits
}

// A text stays as it is, a number becomes its plain decimal, anything else (absent, null) is empty.
export function fillValue(value: unknown): string {
  if (typeof value === 'string') return value
  if (typeof value === 'number') return plainDecimal(value)
  return ''
}

export type CompiledText = (ctx: MessageContext) => string

export interface CompiledTree {
  readonly [name: string]: CompiledText | CompiledTree
}

interface TextTree {
  readonly [name: string]: string | TextTree | undefined
}

// Catalog texts know one syntax, named placeholders; every other character stands for itself,
// and a filled-in value is never read as message syntax.
export function compileText(text: string): CompiledText {
  // literal runs at even indices, placeholder names at odd ones
  const parts = text.split(PLACEHOLDER)
  return (ctx) => parts.map((part, i) => (i % 2 === 0 ? part : fillValue(ctx.named(part)))).join('')
}

// The same tree with every text replaced by its compiled form, so the lookup never parses at run time.
export function compileCatalog(catalog: TextTree): CompiledTree {
  const compiled: Record<string, CompiledText | CompiledTree> = {}
  for (const [name, node] of Object.entries(catalog)) {
    if (typeof node === 'string') compiled[name] = compileText(node)
    else if (node !== undefined) compiled[name] = compileCatalog(node)
  }
  return compiled
}

// Walks the catalog's own entries along the dot-separated key; only a text counts as found.
export const resolveMessage: MessageResolver = (catalog, path) => {
  let node: unknown = catalog
  for (const part of path.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, part)) return NO_TEXT
    node = (node as Record<string, unknown>)[part]
  }
  return typeof node === 'function' ? node : NO_TEXT
}
