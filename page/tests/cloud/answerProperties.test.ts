// Cloud answers of any shape and depth: a list refresh takes the list or fails with one line, one
// nested deeper than 256 levels fails as such, and the engine's own stack error never shows.
import fc from 'fast-check'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { openTestCloud, type TestCloud } from './testCloud'

const RUNS = { seed: 68_2026, numRuns: 40 }

let c: TestCloud
beforeAll(async () => {
  c = await openTestCloud()
})
afterAll(() => c.close())

// Any value, as the list's answer or in an item of it, wrapped in `depth` lists.
const answers = fc.record({
  value: fc.jsonValue({ maxDepth: 3 }),
  depth: fc.oneof(fc.integer({ min: 0, max: 8 }), fc.integer({ min: 250, max: 2_000 })),
  inItem: fc.boolean(),
})

// The nesting of lists and objects of a value, counted here with a list of its own.
function depthOf(value: unknown): number {
  let deepest = 0
  const pending: [unknown, number][] = [[value, 0]]
  for (let next = pending.pop(); next; next = pending.pop()) {
    const [at, d] = next
    if (typeof at !== 'object' || at === null) continue
    deepest = Math.max(deepest, d + 1)
    for (const v of Object.values(at)) pending.push([v, d + 1])
  }
  return deepest
}

describe('cloud list answers of any shape', () => {
  it('are taken or fail with one line, and one nested too deep fails as such', async () => {
    await fc.assert(
      fc.asyncProperty(answers, async ({ value, depth, inItem }) => {
        const body = '['.repeat(depth) + JSON.stringify(value) + ']'.repeat(depth)
        const text = inItem ? `{"items":[{"cloud_id":1,"name":"n","x":${body}}]}` : body
        c.server.hook('GET', '/backtests', { status: 200, body: text })
        await c.cloud.refreshCloudBacktests(true)
        const error = c.cloud.cloudBacktestsError.value
        expect(error).not.toMatch(/call stack|\n/i)
        if (depthOf(JSON.parse(text)) > 256) expect(error).toMatch(/ is nested more than 256 levels deep$/)
      }),
      RUNS,
    )
  })
})
