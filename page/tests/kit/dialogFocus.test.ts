import { describe, expect, it } from 'vitest'
import { focusDropped, isTabKey, isTabStop, tabTarget } from '../../src/kit/dialogFocus'

describe('a dialog tab stop', () => {
  it.each([
    [{ disabled: false, tabIndex: 0, drawn: true }, true],
    [{ disabled: true, tabIndex: 0, drawn: true }, false],
    [{ disabled: false, tabIndex: -1, drawn: true }, false],
    [{ disabled: false, tabIndex: 0, drawn: false }, false],
    [{ disabled: false, tabIndex: 2, drawn: true }, true],
  ])('%o is a stop: %s', (candidate, stop) => {
    expect(isTabStop(candidate)).toBe(stop)
  })
})

describe('Tab inside a dialog', () => {
  it.each([
    // count, focused, backwards, next (null: the browser's own step)
    [3, 0, false, null],
    [3, 1, false, null],
    [3, 2, false, 0],
    [3, 0, true, 2],
    [3, 1, true, null],
    [3, 2, true, null],
    [3, -1, false, 0],
    [3, -1, true, 2],
    [3, 7, false, 0],
    [1, 0, false, 0],
    [1, 0, true, 0],
    [0, -1, false, -1],
    [0, -1, true, -1],
  ])('of %i stops, from %i (backwards %s) goes to %s', (count, current, backwards, next) => {
    expect(tabTarget(count, current, backwards)).toBe(next)
  })

  it('goes round every stop once and comes back to the first, both ways', () => {
    for (const backwards of [false, true]) {
      const seen: number[] = []
      let at = 0
      for (let k = 0; k < 5; k++) {
        const step = backwards ? at - 1 : at + 1
        seen.push((at = tabTarget(5, at, backwards) ?? step))
      }
      expect(new Set(seen).size).toBe(5)
      expect(at).toBe(0)
    }
  })
})

describe('a dropped focus', () => {
  const body = {}
  it.each([
    [null, true],
    [undefined, true],
    [body, true],
    [{}, false],
  ])('on %o is dropped: %s', (active, dropped) => {
    expect(focusDropped(active, body)).toBe(dropped)
  })
})

describe('isTabKey', () => {
  it.each([
    ['Tab', 'Tab', true],
    // WebKitGTK's Shift+Tab
    ['Unidentified', 'Tab', true],
    ['Unidentified', 'KeyA', false],
    ['a', 'Tab', false],
    ['Escape', 'Escape', false],
  ])('key %s on %s is Tab: %s', (key, code, want) => {
    expect(isTabKey(key, code)).toBe(want)
  })
})
