// The release list's notes as the service may send them: whatever the answer holds, the list shows
// only releases with a text version, each with its date and notes only where they are text.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { releaseItems } from '../../src/updates/releaseHistory'

const RUNS = { seed: 68_2026, numRuns: 300 }

// A field as a service might get it wrong: text most often, else any JSON value.
const field = fc.oneof({ weight: 3, arbitrary: fc.string() }, { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }) })
const release = fc.record({ version: field, pub_date: field, notes: field }, { requiredKeys: [] })
const item = fc.oneof({ weight: 4, arbitrary: release }, { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 2 }) })
const answer = fc.oneof({ weight: 4, arbitrary: fc.record({ items: fc.array(item, { maxLength: 12 }) }) }, { weight: 1, arbitrary: fc.jsonValue({ maxDepth: 3 }) })

// What the list must show, counted here: the records whose version is text, in their order.
function expected(value: unknown): Record<string, string>[] {
  const items = typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as { items?: unknown }).items : undefined
  if (!Array.isArray(items)) return []
  const out: Record<string, string>[] = []
  for (const i of items) {
    if (typeof i !== 'object' || i === null || Array.isArray(i) || typeof i.version !== 'string') continue
    const kept: Record<string, string> = { version: i.version }
    for (const key of ['pub_date', 'notes']) if (typeof i[key] === 'string') kept[key] = i[key]
    out.push(kept)
  }
  return out
}

describe('release notes of any answer', () => {
  it('are the text releases of its list, fields that are not text left out', () => {
    fc.assert(
      fc.property(answer, (a) => {
        expect(releaseItems(a)).toEqual(expected(a))
      }),
      RUNS,
    )
  })

  it('leave out an item that is no record, which the view could not read', () => {
    expect(releaseItems({ items: [null, 3, 'v', { version: '1.0.0', notes: { text: 'x' } }] })).toEqual([{ version: '1.0.0' }])
  })
})
