import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    if (statSync(path).isDirectory()) return sources(path)
    return /\.(vue|ts)$/.test(name) ? [path] : []
  })
}

describe('page sources', () => {
  it('never hand text to the page as markup', () => {
    const root = join(__dirname, '..', '..', 'src')
    const offenders = sources(root).filter((path) => /v-html|innerHTML|outerHTML|insertAdjacentHTML/.test(readFileSync(path, 'utf8')))
    expect(offenders).toEqual([])
  })
})
