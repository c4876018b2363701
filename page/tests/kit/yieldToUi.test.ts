import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FRAME_DUE_MS, FRAME_WAIT_MS, yieldToUi } from '../../src/kit/yieldToUi'

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('yieldToUi', () => {
  // A zero-delay timer would never fire here: the timers are held.
  it('comes back through a message, not a timer', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout'] })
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

// A page clock and frame callbacks the test runs by hand, as a window whose rendering waits while
// messages keep coming.
describe('yieldToUi on a page that paints', () => {
  let clock = 0
  let frames: FrameRequestCallback[] = []
  let visibility: DocumentVisibilityState = 'visible'

  beforeEach(() => {
    clock += 1_000_000
    frames = []
    visibility = 'visible'
    vi.spyOn(Date, 'now').mockImplementation(() => clock)
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility)
    vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb))
  })

  // Yields left waiting end here, so that none ends in a later test.
  afterEach(() => runFrames())

  function runFrames() {
    const due = frames
    frames = []
    for (const cb of due) cb(clock)
  }

  // A yield that ends on a frame drawn now: the slices start afresh.
  async function drawn() {
    const yielded = yieldToUi()
    runFrames()
    await yielded
  }

  async function settles(p: Promise<void>): Promise<boolean> {
    let done = false
    void p.then(() => (done = true))
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0))
    return done
  }

  // Each case: how long the slices ran since the last frame, whether the yield waits for a frame.
  it.each([
    ['a frame was drawn just now', FRAME_DUE_MS - 1, false],
    ['no frame was drawn for the due time', FRAME_DUE_MS, true],
    ['no frame was drawn for long', 10 * FRAME_DUE_MS, true],
  ])('when %s, waits for the next frame: %s', async (_label, since, waits) => {
    await drawn()
    clock += since
    const yielded = yieldToUi()
    expect(await settles(yielded)).toBe(!waits)
    runFrames()
    expect(await settles(yielded)).toBe(true)
  })

  it('never lets a chain of yields run past the due time without a frame', async () => {
    await drawn()
    let framesDrawn = 0
    let longest = 0
    let drawnAt = clock
    for (let i = 0; i < 200; i++) {
      clock += 8
      const yielded = yieldToUi()
      if (!(await settles(yielded))) {
        longest = Math.max(longest, clock - drawnAt)
        runFrames()
        framesDrawn++
        drawnAt = clock
        await yielded
      }
    }
    expect(framesDrawn).toBeGreaterThan(200 / Math.ceil(FRAME_DUE_MS / 8) - 2)
    expect(longest).toBeLessThanOrEqual(FRAME_DUE_MS + 8)
  })

  // A frame that takes 300 ms to paint (its task after it comes that late) does not lengthen the
  // work between frames: the longest gap stays the due time and one frame's painting.
  it('after a slow frame waits for the next frame once the due time has passed again', async () => {
    await drawn()
    clock += FRAME_DUE_MS
    const slow = yieldToUi()
    runFrames()
    clock += 300
    await slow
    clock += FRAME_DUE_MS - 1
    expect(await settles(yieldToUi())).toBe(true)
    clock += 1
    const waits = yieldToUi()
    expect(await settles(waits)).toBe(false)
    runFrames()
    await waits
  })

  it('comes back after a while when no frame comes', async () => {
    await drawn()
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    clock += FRAME_DUE_MS
    let done = false
    const yielded = yieldToUi().then(() => (done = true))
    await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS - 1)
    expect(done).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    await yielded
    expect(done).toBe(true)
  })

  it('on a hidden page asks for no frame and comes back through a message', async () => {
    visibility = 'hidden'
    await yieldToUi()
    clock += 10 * FRAME_DUE_MS
    await yieldToUi()
    expect(frames).toHaveLength(0)
  })
})
