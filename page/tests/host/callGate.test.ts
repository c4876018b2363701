import { describe, expect, it } from 'vitest'
import { createCallGate } from '../../src/host/callGate'

// A call that ends when the test says so.
function deferred<T>() {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

const tick = () => new Promise((r) => setTimeout(r, 0))

describe('the call gate', () => {
  it('lets `limit` calls run and starts the others in order as slots free', async () => {
    const gate = createCallGate(2)
    const started: number[] = []
    const calls = [0, 1, 2, 3].map(() => deferred<number>())
    const results = calls.map((c, i) =>
      gate(() => {
        started.push(i)
        return c.promise
      }),
    )
    await tick()
    expect(started).toEqual([0, 1])
    calls[1].resolve(1)
    await expect(results[1]).resolves.toBe(1)
    await tick()
    expect(started).toEqual([0, 1, 2])
    // A failed call frees its slot too.
    calls[0].reject('no')
    await expect(results[0]).rejects.toBe('no')
    await tick()
    expect(started).toEqual([0, 1, 2, 3])
    calls[2].resolve(2)
    calls[3].resolve(3)
    await expect(Promise.all(results.slice(2))).resolves.toEqual([2, 3])
    // With every slot free again, a new call starts at once.
    let ran = false
    await gate(async () => (ran = true))
    expect(ran).toBe(true)
  })
})
