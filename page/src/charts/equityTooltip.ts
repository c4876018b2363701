// The equity chart's tooltip lines at a time, as plain parts for the one tooltip writer.
import { currencyMark, formatFixed, formatUtcMinute } from '../kit/figureFormat'
import { DAY_MS } from '../stats/calendar'
import type { TooltipLine } from './chartTooltip'
import type { EquitySeriesSpec, EquityView, XYSeries } from './equityData'
import { volumeDay, type DrawdownMode } from './equitySeries'

export interface TooltipTexts {
  balance: string
  equity: string
  equityPending: string
  volume: string
}

// "2024.03.05 07:09" in UTC.
export function formatTooltipTime(ms: number): string {
  return formatUtcMinute(ms).replace(/-/g, '.')
}

// A time-axis label for ticks `incrMs` apart, in the page's date form: the year, the month, the
// whole date, or the time of day (the date at midnight).
export function axisTimeLabel(ms: number, incrMs: number): string {
  const full = formatUtcMinute(ms)
  if (incrMs >= 365 * DAY_MS) return full.slice(0, 4)
  if (incrMs >= 28 * DAY_MS) return full.slice(0, 7)
  if (incrMs >= DAY_MS || ms % DAY_MS === 0) return full.slice(0, 10)
  return full.slice(11)
}

// Room in pixels a time-axis label takes at the least: a whole date and a gap.
export const AXIS_LABEL_SPACE = 84

// The index of the series' last point at or before t, -1 before its first point.
function indexAt(series: XYSeries, t: number): number {
  const xs = series.xs
  let lo = 0
  let hi = xs.length - 1
  let found = -1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    if (xs[mid] <= t) {
      found = mid
      lo = mid + 1
    } else hi = mid - 1
  }
  return found
}

// The value of the series' last point at or before t; null before its first point or on a gap.
export function valueAt(series: XYSeries, t: number): number | null {
  const i = indexAt(series, t)
  return i < 0 ? null : series.ys[i]
}

function exactAt(series: XYSeries, t: number): number | null {
  const i = indexAt(series, t)
  return i >= 0 && series.xs[i] === t ? series.ys[i] : null
}

export interface TooltipInput {
  specs: readonly EquitySeriesSpec[]
  view: EquityView
  hasRecon: boolean
  drawdownMode: DrawdownMode
  // the account's currency, "$" where none is named
  currency?: string | null
}

// "$" or "€" right after the figure, a code after a space ("12.50 CHF").
function moneySuffix(currency?: string | null): string {
  const mark = currencyMark(currency)
  return mark.length > 1 ? ` ${mark}` : mark
}

function figure(label: string, value: number, suffix = ''): TooltipLine {
  return { parts: [{ text: `${label}: ` }, { text: formatFixed(value, 2) + suffix, bold: true }] }
}

export function tooltipLines(t: number, input: TooltipInput, texts: TooltipTexts): TooltipLine[] {
  const { view } = input
  const lines: TooltipLine[] = [{ parts: [{ text: formatTooltipTime(t) }], opacity: 0.65 }]
  const memberLines: TooltipLine[] = []
  input.specs.forEach((spec, i) => {
    const v = valueAt(view.own[i], t)
    if (v === null) return
    if (spec.kind === 'balance') {
      lines.push(figure(texts.balance, v))
      if (!input.hasRecon) lines.push({ parts: [{ text: `${texts.equity}: ${texts.equityPending}` }], opacity: 0.65 })
    } else if (spec.kind === 'equity') {
      lines.push(figure(texts.equity, v))
    } else {
      memberLines.push({
        parts: [
          // the member's own curve's colour: two members may share a name
          { text: '●', color: spec.color || '#999' },
          { text: ` ${spec.name}: ` },
          { text: formatFixed(v, 2), bold: true },
        ],
        opacity: 0.85,
      })
    }
  })
  const dd = view.drawdown && valueAt(view.drawdown, t)
  if (dd !== null && dd !== undefined) lines.push(figure('DD', Math.abs(dd), input.drawdownMode === 'pct' ? '%' : moneySuffix(input.currency)))
  const volume = view.volume && exactAt(view.volume, volumeDay(t))
  if (volume !== null && volume !== undefined) lines.push(figure(texts.volume, volume))
  return [...lines, ...memberLines]
}
