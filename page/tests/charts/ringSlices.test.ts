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
