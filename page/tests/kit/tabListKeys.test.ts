import { describe, expect, it } from 'vitest'
import { tabKeyTarget } from '../../src/kit/tabListKeys'

describe('the keys of a tab list', () => {
  it.each([
    // key, current, count, target
    ['ArrowRight', 0, 6, 1],
    ['ArrowRight', 5, 6, 0],
    ['ArrowLeft', 3, 6, 2],
    ['ArrowLeft', 0, 6, 5],
    ['Home', 4, 6, 0],
    ['End', 1, 6, 5],
    ['ArrowRight', 0, 1, 0],
    ['ArrowDown', 2, 6, null],
    ['Enter', 2, 6, null],
    ['a', 2, 6, null],
    ['Home', 0, 0, null],
  ])('%s from %i of %i goes to %s', (key, current, count, target) => {
    expect(tabKeyTarget(key, current, count)).toBe(target)
  })
})
