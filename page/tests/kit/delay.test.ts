import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { createDelay } from '../../src/kit/delay'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('createDelay', () => {
  it('answers true once its time has passed', async () => {
    const delay = createDelay(1200)
    let passed: boolean | null = null
    void delay.wait().then((p) => (passed = p))
    await vi.advanceTimersByTimeAsync(1199)
    expect(passed).toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(passed).toBe(true)
  })

  it('answers false when cancelled or waited for anew, and only the last wait passes', async () => {
    const delay = createDelay(1000)
    const seen: boolean[] = []
    void delay.wait().then((p) => seen.push(p))
    delay.cancel()
    await vi.advanceTimersByTimeAsync(0)
    expect(seen).toEqual([false])
    void delay.wait().then((p) => seen.push(p))
    await vi.advanceTimersByTimeAsync(500)
    void delay.wait().then((p) => seen.push(p))
    await vi.advanceTimersByTimeAsync(999)
    expect(seen).toEqual([false, false])
    await vi.advanceTimersByTimeAsync(1)
    expect(seen).toEqual([false, false, true])
  })

  it('answers false when its owner\'s scope ends, and fires no timer afterwards', async () => {
    const scope = effectScope()
    const delay = scope.run(() => createDelay(1000))!
    const seen: boolean[] = []
    void delay.wait().then((p) => seen.push(p))
    scope.stop()
    await vi.advanceTimersByTimeAsync(5000)
    expect(seen).toEqual([false])
    expect(vi.getTimerCount()).toBe(0)
  })
})
