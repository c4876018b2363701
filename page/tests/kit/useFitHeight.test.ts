import { describe, expect, it } from 'vitest'
import { fitHeight, scrollToShow } from '../../src/kit/useFitHeight'

describe('fitHeight', () => {
  it.each([
    // wanted, room, floor, height
    [520, null, 200, 520],
    [520, 800, 200, 520],
    [520, 300, 200, 300],
    [520, 200, 200, 200],
    [520, 121, 200, 200],
    [520, -40, 200, 200],
    [150, 120, 200, 200],
  ])('wants %d with a room of %s over a floor of %d: %d', (wanted, room, floor, height) => {
    expect(fitHeight(wanted, room, floor)).toBe(height)
  })
})

describe('scrollToShow', () => {
  it.each([
    // scrollTop, clientHeight, top, height, below, scrolled to
    ['a chart that shows whole stays', 0, 427, 150, 200, 40, null],
    ['a chart whose foot is under the frame brings its foot up', 0, 427, 306, 200, 40, 119],
    ['a fraction of a pixel rounds up, so the foot shows whole', 0, 427, 306.3, 200, 40, 120],
    ['a frame scrolled part of the way goes on', 50, 427, 306, 200, 40, 119],
    ['a frame scrolled further already stays', 160, 427, 306, 200, 40, null],
    ['a frame lower than the chart stops at its top', 0, 180, 306, 200, 40, 306],
  ])('%s', (_, scrollTop, clientHeight, top, height, below, to) => {
    expect(scrollToShow({ scrollTop, clientHeight }, top, height, below)).toBe(to)
  })

  it.each([
    // scrollTop, clientHeight, top, height, below, most, scrolled to
    ['a kept row below the scroll wanted stops it there', 0, 427, 306, 200, 40, 95.6, 95],
    ['a kept row above it changes nothing', 0, 427, 306, 200, 40, 200, 119],
    ['a frame scrolled past the kept row stays', 120, 427, 306, 200, 40, 95, null],
  ])('%s', (_, scrollTop, clientHeight, top, height, below, most, to) => {
    expect(scrollToShow({ scrollTop, clientHeight }, top, height, below, most)).toBe(to)
  })
})
