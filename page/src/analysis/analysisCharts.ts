// The fifteen chart kinds of the trade analysis, each described as plain bar or ring data.
import type { BarSpec } from '../charts/barChart'
import { byValueSign } from '../charts/barChart'
import type { ThemePalette } from '../charts/chartPalette'
import { round2 } from '../stats/rounding'
import type { Trade } from '../stats/records'
import {
  bucketsOf,
  countByBucket,
  countWinsLosses,
  sumByBucket,
  sumWinsLosses,
  type BucketKind,
  type TimeBasis,
} from './tradeBuckets'
import { tradePl, type PlMap } from './tradeRows'

export const analysisChartKinds = Object.freeze([
  'plByHour',
  'plByWeekday',
  'plByMonth',
  'plByYear',
  'plByDuration',
  'wlProfitByHour',
  'wlProfitByWeekday',
  'wlProfitByMonth',
  'wlByHour',
  'wlByWeekday',
  'longShortPl',
  'longShortTrades',
  'tradesByHour',
  'tradesByWeekday',
  'profitLoss',
] as const)
export type AnalysisChartKind = (typeof analysisChartKinds)[number]

export const defaultSlots: readonly AnalysisChartKind[] = Object.freeze([
  'plByHour',
  'plByWeekday',
  'wlProfitByHour',
  'wlProfitByWeekday',
  'plByMonth',
  'profitLoss',
])

export interface RingSpec {
  wins: number
  losses: number
}

export type AnalysisChart = { bars: BarSpec } | { ring: RingSpec }

export interface ChartInput {
  working: readonly Trade[]
  all: readonly Trade[]
  plMap: PlMap
  basis: TimeBasis
  dayNames: readonly string[]
  winsWord: string
  lossesWord: string
}

const plKinds: Partial<Record<AnalysisChartKind, BucketKind>> = {
  plByHour: 'hour',
  plByWeekday: 'weekday',
  plByMonth: 'month',
  plByYear: 'year',
  plByDuration: 'duration',
}
const wlProfitKinds: Partial<Record<AnalysisChartKind, BucketKind>> = {
  wlProfitByHour: 'hour',
  wlProfitByWeekday: 'weekday',
  wlProfitByMonth: 'month',
}
const wlCountKinds: Partial<Record<AnalysisChartKind, BucketKind>> = { wlByHour: 'hour', wlByWeekday: 'weekday' }
const countKinds: Partial<Record<AnalysisChartKind, BucketKind>> = { tradesByHour: 'hour', tradesByWeekday: 'weekday' }

function signBars(labels: string[], values: number[], p: ThemePalette): BarSpec {
  return { labels, series: [{ name: '', values, colors: byValueSign(values, p.pos, p.neg) }], maxWidth: 26 }
}

function pairBars(labels: string[], wl: { wins: number[]; losses: number[] }, input: ChartInput, p: ThemePalette): BarSpec {
  return {
    labels,
    series: [
      { name: input.winsWord, values: wl.wins, colors: [p.pos] },
      { name: input.lossesWord, values: wl.losses, colors: [p.neg] },
    ],
    maxWidth: 16,
  }
}

export function analysisChart(kind: AnalysisChartKind, input: ChartInput, p: ThemePalette): AnalysisChart {
  const { working, plMap, basis } = input
  const buckets = (k: BucketKind) => bucketsOf(k, working, basis, input.dayNames)
  const pl = plKinds[kind]
  if (pl) {
    const b = buckets(pl)
    return { bars: signBars(b.labels, sumByBucket(working, b, plMap), p) }
  }
  const wlp = wlProfitKinds[kind]
  if (wlp) {
    const b = buckets(wlp)
    return { bars: pairBars(b.labels, sumWinsLosses(working, b, plMap), input, p) }
  }
  const wlc = wlCountKinds[kind]
  if (wlc) {
    const b = buckets(wlc)
    return { bars: pairBars(b.labels, countWinsLosses(working, b, plMap), input, p) }
  }
  const count = countKinds[kind]
  if (count) {
    const b = buckets(count)
    const values = countByBucket(working, b)
    return { bars: { labels: b.labels, series: [{ name: '', values, colors: [p.accent] }], maxWidth: 26 } }
  }
  if (kind === 'longShortPl' || kind === 'longShortTrades') {
    const buys = input.all.filter((t) => t.type === 'buy')
    const sells = input.all.filter((t) => t.type === 'sell')
    if (kind === 'longShortTrades') {
      return {
        bars: { labels: ['Long', 'Short'], series: [{ name: '', values: [buys.length, sells.length], colors: [p.accent] }], maxWidth: 40 },
      }
    }
    const sum = (list: Trade[]) => round2(list.reduce((s, t) => s + tradePl(t, plMap), 0))
    return { bars: signBars(['Long', 'Short'], [sum(buys), sum(sells)], p) }
  }
  let wins = 0
  for (const t of working) if (tradePl(t, plMap) >= 0) wins++
  return { ring: { wins, losses: working.length - wins } }
}
