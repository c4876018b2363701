import { describe, expect, it } from 'vitest'
import { renderTooltip, type TooltipLine } from '../../src/charts/chartTooltip'
import { equitySpecs, equityView } from '../../src/charts/equityData'
import { axisTimeLabel, formatTooltipTime, tooltipLines, valueAt } from '../../src/charts/equityTooltip'
import type { EquityResult } from '../../src/charts/storedRecon'
import { utc } from '../fixtures/tradeFactory'

const texts = { balance: 'Balance', equity: 'Equity', equityPending: 'after M1 reconstruction', volume: 'Volume' }
const D1 = utc('2024-03-05')
const D2 = utc('2024-03-06')

function text(lines: TooltipLine[]): string[] {
  return lines.map((l) => l.parts.map((p) => p.text).join(''))
}

function recon(points: EquityResult['points']): EquityResult {
  return { points, bars: 0, max_eq_dd: null, max_eq_dd_pct: null, min_equity: null, quality_pct: null, bars_covered: null, bars_expected: null }
}

const curve = [
  { timeMs: D1 + 3_600_000, balance: 1000 },
  { timeMs: D2 + 7_200_000, balance: 1012.345 },
]
const hostile = '<img src=x onerror=alert(1)>'
const members = [{ name: hostile, color: '#ff0000', curve: [{ timeMs: D1, balance: 500 }] }]

describe('formatTooltipTime', () => {
  it('writes UTC as year.month.day hour:minute', () => {
    expect(formatTooltipTime(utc('2024-03-05 07:09'))).toBe('2024.03.05 07:09')
  })
})

describe('axisTimeLabel', () => {
  const t = utc('2024-03-05 07:09')
  it.each<[number, string]>([
    [400 * 86_400_000, '2024'],
    [31 * 86_400_000, '2024-03'],
    [86_400_000, '2024-03-05'],
    [3_600_000, '07:09'],
  ])('ticks %s ms apart read %s', (incr, label) => expect(axisTimeLabel(t, incr)).toBe(label))

  it('names the date at midnight between hour ticks', () => {
    expect(axisTimeLabel(utc('2024-03-06'), 43_200_000)).toBe('2024-03-06')
  })

  it('writes every date in the form of the trades table, never as day and month alone', () => {
    for (const incr of [86_400_000, 7 * 86_400_000]) expect(axisTimeLabel(utc('2026-03-01'), incr)).toBe('2026-03-01')
  })
})

describe('valueAt', () => {
  const s = { xs: [10, 20, 30], ys: [1, null, 3] }
  it.each<[number, number | null]>([
    [5, null],
    [10, 1],
    [25, null],
    [99, 3],
  ])('at %s gives %s', (t, v) => expect(valueAt(s, t)).toBe(v))
})

describe('tooltipLines', () => {
  it('shows the time, the balance with the pending equity line, drawdown, volume and members last', () => {
    const specs = equitySpecs(true, members, false)
    const view = equityView(
      { curve, recon: null, members, drawdown: [{ timeMs: D2 + 7_200_000, value: -12.5 }], volume: [{ timeMs: D2, value: 0.3 }] },
      specs,
    )
    const lines = tooltipLines(D2 + 7_200_000, { specs, view, hasRecon: false, drawdownMode: 'usd' }, texts)
    expect(text(lines)).toEqual([
      '2024.03.06 02:00',
      'Balance: 1012.35',
      'Equity: after M1 reconstruction',
      'DD: 12.50$',
      'Volume: 0.30',
      `● ${hostile}: 500.00`,
    ])
    expect(lines.map((l) => l.opacity)).toEqual([0.65, undefined, 0.65, undefined, undefined, 0.85])
    expect(lines[1].parts[1]).toEqual({ text: '1012.35', bold: true })
    expect(lines[5].parts[0]).toEqual({ text: '●', color: '#ff0000' })
  })

  it('shows the equity instead of the pending line, percent drawdown, and no volume on a day without one', () => {
    const specs = equitySpecs(true, [], true)
    const view = equityView(
      { curve, recon: recon([[D1 + 3_600_000, 990.5, 980]]), members: [], drawdown: [{ timeMs: D1 + 3_600_000, value: -1.25 }], volume: [{ timeMs: D2, value: 1 }] },
      specs,
    )
    const lines = tooltipLines(D1 + 3_600_000, { specs, view, hasRecon: true, drawdownMode: 'pct' }, texts)
    expect(text(lines)).toEqual(['2024.03.05 01:00', 'Balance: 1000.00', 'Equity: 990.50', 'DD: 1.25%'])
  })

  it('gives each member the colour of its own curve, also two members of one name', () => {
    const trend = [
      { name: 'Trend', color: '#ff0000', curve: [{ timeMs: D1, balance: 500 }] },
      { name: 'Trend', color: '#00ff00', curve: [{ timeMs: D1, balance: 700 }] },
      { name: 'Carry', color: '#0000ff', curve: [{ timeMs: D1, balance: 900 }] },
    ]
    const specs = equitySpecs(true, trend, false)
    const view = equityView({ curve, recon: null, members: trend, drawdown: [], volume: [] }, specs)
    const lines = tooltipLines(D1, { specs, view, hasRecon: false, drawdownMode: 'off' }, texts).slice(-3)
    expect(text(lines)).toEqual(['● Trend: 500.00', '● Trend: 700.00', '● Carry: 900.00'])
    expect(lines.map((l) => l.parts[0].color)).toEqual(['#ff0000', '#00ff00', '#0000ff'])
  })

  it('gives a member without a colour a grey dot, and its name reaches the page as text only', () => {
    const uncoloured = [{ ...members[0], color: '' }]
    const specs = equitySpecs(true, uncoloured, false)
    const view = equityView({ curve, recon: null, members: uncoloured, drawdown: [], volume: [] }, specs)
    const lines = tooltipLines(D1, { specs, view, hasRecon: false, drawdownMode: 'off' }, texts)
    expect(lines[lines.length - 1].parts[0].color).toBe('#999')
    const box = document.createElement('div')
    renderTooltip(box, lines)
    expect(box.querySelector('img')).toBeNull()
    expect(box.textContent).toContain(hostile)
  })
})
