import { describe, expect, it } from 'vitest'
import { round2, round4, roundHalfUp } from '../../src/stats/rounding'

describe('rounding with halves toward positive infinity', () => {
  it.each([
    [2.5, 3],
    [-12.5, -12],
    [-2.5, -2],
    [0.5, 1],
    [-0.5, 0],
    [2.4999, 2],
    [-2.5001, -3],
  ])('roundHalfUp(%s) = %s', (x, expected) => {
    expect(roundHalfUp(x)).toBe(expected)
  })

  it.each([
    [0.125, 0.13],
    [-0.125, -0.12],
    [1.005, 1],
    [2.675, 2.68],
    [1234.5678, 1234.57],
    [-0.004, 0],
    [10, 10],
    [66.66666666, 66.67],
  ])('round2(%s) = %s', (x, expected) => {
    expect(round2(x)).toBe(expected)
  })

  it.each([
    [0.00125, 0.0013],
    [-0.00125, -0.0012],
    [2.71828, 2.7183],
    [0.034 / 0.01 / 100, 0.034],
  ])('round4(%s) = %s', (x, expected) => {
    expect(round4(x)).toBe(expected)
  })

  it('gives no negative zero', () => {
    expect(Object.is(round2(-0.001), 0)).toBe(true)
    expect(Object.is(roundHalfUp(-0.2), 0)).toBe(true)
  })
})
