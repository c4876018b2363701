import { describe, expect, it } from 'vitest'
import type { UpdateEvent } from '../../src/host/updater'
import { applyUpdateEvent, downloadingText, NO_PROGRESS } from '../../src/updates/updateProgress'

function percents(events: UpdateEvent[]): Array<number | null> {
  let p = NO_PROGRESS
  return events.map((e) => (p = applyUpdateEvent(p, e)).percent)
}

const started = (contentLength: number | null): UpdateEvent => ({ event: 'Started', contentLength })
const chunk = (chunkLength: number): UpdateEvent => ({ event: 'Progress', chunkLength })
const finished: UpdateEvent = { event: 'Finished' }

describe('download progress', () => {
  it.each([
    ['a known length, rounded to whole percent', [started(300), chunk(100), chunk(1), chunk(199), finished], [0, 33, 34, 100, 100]],
    ['no length: nothing until Finished, which shows 100', [started(null), chunk(100), chunk(50), finished], [null, null, null, 100]],
    ['a length of 0 counts as unknown', [started(0), chunk(10), finished], [null, null, 100]],
    ['chunks beyond the length show 100, not more', [started(100), chunk(80), chunk(80)], [0, 80, 100]],
    ['a second Started begins anew', [started(100), chunk(50), started(200), chunk(50)], [0, 50, 0, 25]],
  ])('%s', (_name, events, expected) => {
    expect(percents(events)).toEqual(expected)
  })

  it('counts what it received', () => {
    let p = NO_PROGRESS
    for (const e of [started(null), chunk(7), chunk(5)]) p = applyUpdateEvent(p, e)
    expect(p).toEqual({ total: 0, received: 12, percent: null })
  })

  it('shows the percentage after the label once it is known', () => {
    expect(downloadingText('Downloading…', null)).toBe('Downloading…')
    expect(downloadingText('Downloading…', 0)).toBe('Downloading… 0%')
    expect(downloadingText('Downloading…', 42)).toBe('Downloading… 42%')
  })
})
