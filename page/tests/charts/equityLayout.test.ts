import { describe, expect, it } from 'vitest'
import { draggedHeight, panelLayout, panelPixels, shownHeight } from '../../src/charts/equityLayout'

describe('panelLayout', () => {
  it.each<[string, boolean, boolean, [string, number, number][]]>([
    ['equity alone', false, false, [['equity', 3, 84]]],
    ['with drawdown', true, false, [['equity', 3, 58.125], ['drawdown', 67.625, 19.375]]],
    ['with volume', false, true, [['equity', 3, 62.8378], ['volume', 72.3378, 14.6622]]],
    ['with both', true, true, [['equity', 3, 45.3191], ['drawdown', 54.8191, 15.1064], ['volume', 76.4255, 10.5745]]],
  ])('%s', (_name, dd, volume, expected) => {
    const boxes = panelLayout(dd, volume)
    expect(boxes.map((b) => b.kind)).toEqual(expected.map((e) => e[0]))
    boxes.forEach((b, i) => {
      expect(b.top).toBeCloseTo(expected[i][1], 3)
      expect(b.height).toBeCloseTo(expected[i][2], 3)
    })
  })

  it('keeps the gaps at 6.5 % and the stack within 87 %', () => {
    const boxes = panelLayout(true, true)
    const last = boxes[boxes.length - 1]
    expect(last.top + last.height).toBeCloseTo(87, 6)
  })
})

describe('panelPixels', () => {
  it('turns percent into pixels with the titles 5 % above', () => {
    expect(panelPixels(panelLayout(true, false), 1000)).toEqual([
      { kind: 'equity', top: 30, height: 581, titleTop: -20 },
      { kind: 'drawdown', top: 676, height: 194, titleTop: 626 },
    ])
  })

  it('shrinks the stack when the axis and slider would not fit under it', () => {
    const px = panelPixels(panelLayout(true, true), 280)
    const last = px[px.length - 1]
    expect(last.top + last.height).toBeLessThanOrEqual(280 - 24 - 10 - 24)
  })
})

describe('the chart height', () => {
  it.each<[number, number]>([
    [520, 520],
    [100, 280],
    [5000, 1400],
    [NaN, 520],
    [0, 280],
  ])('a stored %s is shown as %s', (stored, shown) => {
    expect(shownHeight(stored)).toBe(shown)
  })

  it('follows the drag within 280 to 1400', () => {
    expect(draggedHeight(520, 100, 160)).toBe(580)
    expect(draggedHeight(520, 100, -900)).toBe(280)
    expect(draggedHeight(520, 100, 2000)).toBe(1400)
  })
})
