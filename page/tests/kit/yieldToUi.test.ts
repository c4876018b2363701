import { afterEach, describe, expect, it, vi } from 'vitest'
import { yieldToUi } from '../../src/kit/yieldToUi'

afterEach(() => {
  vi.useRealTimers()
})

describe('yieldToUi', () => {
  // A zero-delay timer would never fire here: the timers are held.
  it('comes back through a message, not a timer', async () => {
    vi.useFakeTimers()
    await expect(yieldToUi()).resolves.toBeUndefined()
    expect(vi.getTimerCount()).toBe(0)
  })

  it('answers waiting callers in the order they asked', async () => {
    const order: number[] = []
    await Promise.all([1, 2, 3].map((n) => yieldToUi().then(() => order.push(n))))
    expect(order).toEqual([1, 2, 3])
  })

  it('gives way to the work already queued', async () => {
    let ran = false
    queueMicrotask(() => (ran = true))
    await yieldToUi()
    expect(ran).toBe(true)
  })
})
