import { describe, expect, it } from 'vitest'
import { centredOn, clampWindow, panWindow, sliderDrag, sliderGrip, zoomWindow } from '../../src/charts/equityZoom'

const DAY = 86_400_000
const full = { min: 0, max: 100 * DAY }

describe('the time window', () => {
  it('zooms around the pointer, keeping the time under it in place', () => {
    const w = zoomWindow(full, full, 25 * DAY, 0.8)
    expect(w.min).toBeCloseTo(5 * DAY, 0)
    expect(w.max).toBeCloseTo(85 * DAY, 0)
    expect((25 * DAY - w.min) / (w.max - w.min)).toBeCloseTo(0.25, 9)
  })

  it('never zooms out beyond the full span nor in below a minute', () => {
    expect(zoomWindow({ min: 10 * DAY, max: 20 * DAY }, full, 15 * DAY, 100)).toEqual(full)
    const tiny = zoomWindow({ min: 0, max: 120_000 }, full, 60_000, 0.01)
    expect(tiny.max - tiny.min).toBe(Math.max(60_000, full.max / 20_000))
  })

  it('pans within the span', () => {
    expect(panWindow({ min: 10 * DAY, max: 20 * DAY }, full, 5 * DAY)).toEqual({ min: 15 * DAY, max: 25 * DAY })
    expect(panWindow({ min: 10 * DAY, max: 20 * DAY }, full, -50 * DAY)).toEqual({ min: 0, max: 10 * DAY })
    expect(panWindow({ min: 80 * DAY, max: 90 * DAY }, full, 50 * DAY)).toEqual({ min: 90 * DAY, max: 100 * DAY })
  })

  it('clamps a window that has left the span', () => {
    expect(clampWindow({ min: -30 * DAY, max: 200 * DAY }, full)).toEqual(full)
  })
})

describe('the slider', () => {
  it.each<[number, string]>([
    [100, 'left'],
    [104, 'left'],
    [150, 'inside'],
    [300, 'right'],
    [50, 'outside'],
    [400, 'outside'],
  ])('a press at %s px grips %s', (x, grip) => {
    expect(sliderGrip(x, 100, 300)).toBe(grip)
  })

  it('moves one end with a handle, never past the other, and both inside', () => {
    const start = { min: 20 * DAY, max: 40 * DAY }
    expect(sliderDrag(start, 'left', -5 * DAY, full)).toEqual({ min: 15 * DAY, max: 40 * DAY })
    expect(sliderDrag(start, 'left', 50 * DAY, full).min).toBeLessThan(40 * DAY)
    expect(sliderDrag(start, 'right', 100 * DAY, full)).toEqual({ min: 20 * DAY, max: 100 * DAY })
    expect(sliderDrag(start, 'inside', 10 * DAY, full)).toEqual({ min: 30 * DAY, max: 50 * DAY })
  })

  it('centres the window on a press outside it', () => {
    expect(centredOn({ min: 0, max: 10 * DAY }, full, 50 * DAY)).toEqual({ min: 45 * DAY, max: 55 * DAY })
  })
})
