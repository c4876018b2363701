import { describe, expect, it } from 'vitest'
import { ringSlices } from '../../src/charts/ringSlices'

const size = { width: 200, height: 200 }

describe('ringSlices', () => {
  it('labels each slice with its share', () => {
    const s = ringSlices(
      [
        { name: 'Wins', value: 2, color: 'g' },
        { name: 'Losses', value: 1, color: 'r' },
      ],
      size,
    )
    expect(s.map((x) => x.label)).toEqual(['Wins: 66.67%', 'Losses: 33.33%'])
    expect(s.every((x) => x.path.startsWith('M'))).toBe(true)
  })

  it('shows 0% and draws nothing for an empty list', () => {
    const s = ringSlices(
      [
        { name: 'Wins', value: 0, color: 'g' },
        { name: 'Losses', value: 0, color: 'r' },
      ],
      size,
    )
    expect(s.map((x) => x.label)).toEqual(['Wins: 0%', 'Losses: 0%'])
    expect(s.map((x) => x.path)).toEqual(['', ''])
    expect(JSON.stringify(s)).not.toContain('NaN')
  })

  it('draws a whole ring as two halves', () => {
    const [only] = ringSlices([{ name: 'Wins', value: 3, color: 'g' }], size)
    expect(only!.path.match(/M/g)).toHaveLength(2)
    expect(only!.label).toBe('Wins: 100%')
  })
})

describe('ringSlices with its label size', () => {
  const parts = [
    { name: 'Прибыльные', value: 221, color: 'g' },
    { name: 'Убыточные', value: 179, color: 'r' },
  ]
  for (const width of [260, 297, 360, 640])
    it(`keeps both labels inside a width of ${width}`, () => {
      const font = 12
      for (const s of ringSlices(parts, { width, height: 300, font })) {
        const textWidth = s.label.length * font * 0.6
        const left = s.anchor === 'end' ? s.labelX - textWidth : s.anchor === 'middle' ? s.labelX - textWidth / 2 : s.labelX
        expect(left).toBeGreaterThanOrEqual(0)
        expect(left + textWidth).toBeLessThanOrEqual(width)
      }
    })
})
