import type { MessageCatalog } from '../../src/i18n/catalogShape'

interface Tree {
  readonly [name: string]: string | Tree | undefined
}

// [full key, text] pairs in catalog order.
export function flattenCatalog(catalog: MessageCatalog): [string, string][] {
  const out: [string, string][] = []
  const walk = (node: Tree, prefix: string) => {
    for (const [name, child] of Object.entries(node)) {
      if (typeof child === 'string') out.push([prefix + name, child])
      else if (child !== undefined) walk(child, prefix + name + '.')
    }
  }
  walk(catalog as Tree, '')
  return out
}

export function placeholders(text: string): string[] {
  return [...text.matchAll(/\{([A-Za-z_][A-Za-z0-9_$-]*)\}/g)].map((m) => m[1]).sort()
}
