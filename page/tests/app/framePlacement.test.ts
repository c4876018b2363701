import { describe, expect, it } from 'vitest'
import { draggedListHeight, listPlacement } from '../../src/kit/listPlacement'
import { sectionOrDefault } from '../../src/app/sections'

describe('the section rule', () => {
  it.each([
    ['tester', 'tester'],
    ['backtests', 'backtests'],
    ['portfolios', 'portfolios'],
    ['optimizer', 'optimizer'],
    ['duka', 'duka'],
    ['settings', 'settings'],
    [null, 'tester'],
    ['', 'tester'],
    ['Backtests', 'tester'],
    [' backtests', 'tester'],
    ['history', 'tester'],
    ['constructor', 'tester'],
  ])('a stored %j opens %j', (stored, section) => {
    expect(sectionOrDefault(stored)).toBe(section)
  })
})

describe('where the list stands', () => {
  it.each([
    [false, 'sidebar', 'none'],
    [false, 'bottom', 'none'],
    [false, 'hidden', 'none'],
    [true, 'sidebar', 'sidebar'],
    [true, 'bottom', 'bottom'],
    [true, 'hidden', 'bar'],
    [true, 'Bottom', 'none'],
    [true, '', 'none'],
  ])('dashboard open %j, list mode %j: %j', (open, mode, placement) => {
    expect(listPlacement(open, mode)).toBe(placement)
  })
})

describe('dragging the bottom list', () => {
  it.each([
    [280, 500, 400, 380],
    [280, 500, 600, 180],
    [280, 1200, 200, 700],
    [280, 100, 2000, 120],
    [700, 300, 299, 700],
    [120, 300, 301, 120],
    [280, 500, 500, 280],
  ])('from height %j, pointer %j moved to %j gives %j', (height, startY, y, expected) => {
    expect(draggedListHeight(height, startY, y)).toBe(expected)
  })
})
