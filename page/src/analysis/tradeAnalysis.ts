// What the trade analysis tab shows for a choice: the table of periods and the charts of its cards.
import type { ThemePalette } from '../charts/chartPalette'
import type { Trade } from '../stats/records'
import { analysisChart, type AnalysisChart, type AnalysisChartKind } from './analysisCharts'
import { periodRows, type PeriodRow, type TimeBasis } from './tradeBuckets'
import { inDirection, type Direction, type PlMap } from './tradeRows'

export interface TradeAnalysisChoice {
  direction: Direction
  basis: TimeBasis
  kinds: AnalysisChartKind[]
  palette: ThemePalette
  allLabel: string
  dayNames: string[]
  winsWord: string
  lossesWord: string
}

export interface TradeAnalysisAnswer {
  rows: PeriodRow[]
  // a chart for each kind asked, in the order asked
  charts: [AnalysisChartKind, AnalysisChart][]
}

export function tradeAnalysisAnswer(trades: readonly Trade[], plMap: PlMap, choice: TradeAnalysisChoice): TradeAnalysisAnswer {
  const working = inDirection(trades, choice.direction)
  const input = {
    working,
    all: trades,
    plMap,
    basis: choice.basis,
    dayNames: choice.dayNames,
    winsWord: choice.winsWord,
    lossesWord: choice.lossesWord,
  }
  const kinds = [...new Set(choice.kinds)]
  return {
    rows: periodRows(working, plMap, choice.basis, choice.allLabel),
    charts: kinds.map((kind) => [kind, analysisChart(kind, input, choice.palette)]),
  }
}
