import { describe, expect, it } from 'vitest'
import { fadePlaces, scrollEdges, type FrameMetrics } from '../../src/kit/scrollEdges'

// a frame 600 px wide and 300 px high, without scrollbars or borders
const frame = (over: Partial<FrameMetrics>): FrameMetrics => ({
  scrollLeft: 0,
  scrollWidth: 600,
  clientWidth: 600,
  offsetWidth: 600,
  clientHeight: 300,
  offsetHeight: 300,
  clientLeft: 0,
  clientTop: 0,
  ...over,
})

describe('the hidden edges of a frame that scrolls sideways', () => {
  it.each([
    // scrollLeft, scrollWidth -> before, after
    [0, 600, false, false],
    // a pixel of rounding hides nothing
    [0, 601, false, false],
    [0, 900, false, true],
    [150, 900, true, true],
    [300, 900, true, false],
    [299.5, 900, true, false],
    [298, 900, true, true],
    // scrolled from the right-to-left start
    [-150, 900, true, true],
  ])('scrolled to %d of %d px', (scrollLeft, scrollWidth, before, after) => {
    expect(scrollEdges(frame({ scrollLeft, scrollWidth }))).toMatchObject({ before, after })
  })

  it('keeps the cue off the scrollbars and inside the borders', () => {
    // a vertical scrollbar of 15 px, a horizontal one of 12 px, a border of 1 px
    const m = frame({ scrollWidth: 900, offsetWidth: 602, clientWidth: 585, offsetHeight: 302, clientHeight: 288, clientLeft: 1, clientTop: 1 })
    expect(scrollEdges(m)).toEqual({ before: false, after: true, left: 1, top: 1, right: 16, bottom: 13 })
  })

  it('takes overlay scrollbars for none', () => {
    expect(scrollEdges(frame({ scrollWidth: 900 }))).toEqual({ before: false, after: true, left: 0, top: 0, right: 0, bottom: 0 })
  })
})

describe('the fades over the edges', () => {
  it('stand inside the borders and beside the scrollbars', () => {
    expect(fadePlaces({ before: true, after: true, left: 1, top: 1, right: 16, bottom: 13 })).toEqual({
      before: { left: '1px', top: '1px', bottom: '13px' },
      after: { right: '16px', top: '1px', bottom: '13px' },
    })
  })
})
