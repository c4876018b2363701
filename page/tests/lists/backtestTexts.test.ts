import { describe, expect, it } from 'vitest'
import { backtestTexts } from '../../src/lists/backtestTexts'
import { figures, listRow } from './listRows'

describe('backtestTexts', () => {
  it('shows the stored figures, and the row\'s own profit and trades while they are computed', () => {
    const row = listRow(3, { symbol: 'EURUSD,GBPUSD' })
    expect(backtestTexts(row, undefined)).toMatchObject({ symbol: 'EURUSD +1', tf: 'H1', pl: '$300.00', tr: '30', stab: '—' })
    expect(backtestTexts(row, figures({ pl: -12.5, trades: 7, stability: 0.81 }))).toMatchObject({ pl: '-$12.50', tr: '7', stab: '0.81' })
  })

  it('makes a row\'s texts once for the same figures, and anew when its figures or the row change', () => {
    // a long list measures every row's texts at each batch of figures: only new figures are formatted
    const rows = Array.from({ length: 2000 }, (_, i) => listRow(i + 1))
    const first = rows.map((r) => backtestTexts(r, undefined))
    const batch = new Map(rows.slice(0, 30).map((r) => [r.id, figures({ pl: r.id })]))
    const second = rows.map((r) => backtestTexts(r, batch.get(r.id)))
    expect(second.filter((texts, i) => texts === first[i])).toHaveLength(1970)
    expect(second.slice(0, 30).map((texts) => texts.pl)).toEqual(rows.slice(0, 30).map((r) => `$${r.id}.00`))
    expect(rows.map((r) => backtestTexts(r, batch.get(r.id)))).toEqual(second)
    expect(rows.every((r, i) => backtestTexts(r, batch.get(r.id)) === second[i])).toBe(true)
    const reloaded = { ...rows[40]!, period: 'M15' }
    expect(backtestTexts(reloaded, undefined).tf).toBe('M15')
  })
})
