import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { createPoll } from '../../src/kit/poll'

function deferred() {
  let resolve!: () => void
  const promise = new Promise<void>((r) => (resolve = r))
  return { promise, resolve }
}

describe('createPoll', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('keeps one call in flight and times the next from the end of the last', async () => {
    let inFlight = 0
    let most = 0
    const answers: ReturnType<typeof deferred>[] = []
    const poll = createPoll(async () => {
      inFlight += 1
      most = Math.max(most, inFlight)
      const d = deferred()
      answers.push(d)
      await d.promise
      inFlight -= 1
    }, 1000)
    poll.start()
    await vi.advanceTimersByTimeAsync(5000)
    expect(answers).toHaveLength(1)
    answers[0].resolve()
    await vi.advanceTimersByTimeAsync(999)
    expect(answers).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(answers).toHaveLength(2)
    expect(most).toBe(1)
    poll.stop()
  })

  it('drops an answer that comes after stop and schedules nothing more', async () => {
    const d = deferred()
    const seen: boolean[] = []
    let calls = 0
    const poll = createPoll(async (current) => {
      calls += 1
      await d.promise
      seen.push(current())
    }, 100)
    poll.start()
    await vi.advanceTimersByTimeAsync(0)
    poll.stop()
    d.resolve()
    await vi.advanceTimersByTimeAsync(1000)
    expect(seen).toEqual([false])
    expect(calls).toBe(1)
    expect(poll.running()).toBe(false)
  })

  it('ends when a step answers false, and goes on after a failed step', async () => {
    const results: Array<'fail' | boolean> = ['fail', true, false, true]
    let calls = 0
    const poll = createPoll(async () => {
      const r = results[calls++]
      if (r === 'fail') throw new Error('down')
      return r
    }, 10)
    poll.start()
    await vi.advanceTimersByTimeAsync(200)
    expect(calls).toBe(3)
    expect(poll.running()).toBe(false)
  })

  it('a restart makes the earlier run stale', async () => {
    const first = deferred()
    const seen: boolean[] = []
    let calls = 0
    const poll = createPoll(async (current) => {
      calls += 1
      if (calls === 1) await first.promise
      seen.push(current())
    }, 50)
    poll.start()
    await vi.advanceTimersByTimeAsync(0)
    poll.start()
    await vi.advanceTimersByTimeAsync(0)
    first.resolve()
    await vi.advanceTimersByTimeAsync(0)
    expect(seen).toEqual([true, false])
    poll.stop()
  })

  it('stops with the scope that made it', async () => {
    let calls = 0
    const scope = effectScope()
    const poll = scope.run(() =>
      createPoll(async () => {
        calls += 1
      }, 10),
    )!
    poll.start()
    await vi.advanceTimersByTimeAsync(25)
    const before = calls
    scope.stop()
    await vi.advanceTimersByTimeAsync(100)
    expect(calls).toBe(before)
    expect(poll.running()).toBe(false)
  })
})
