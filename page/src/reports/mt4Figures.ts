// Figures of a MetaTrader 4 report: a label cell (in any known language) followed by its value.
import { translateMt4Label } from './mt4Labels'
import { parseReportNumber } from './reportNumbers'
import { roundHalfUp } from '../stats/rounding'
import type { ReportStats } from './reportRecords'

export const MT4_STAT_KEYS = [
  'initial_deposit',
  'total_net_profit',
  'gross_profit',
  'gross_loss',
  'profit_factor',
  'expected_payoff',
  'total_trades',
  'profit_trades',
  'loss_trades',
  'short_trades',
  'long_trades',
  'short_trades_won',
  'long_trades_won',
  'balance_dd_abs',
  'balance_dd_max',
  'balance_dd_max_pct',
  'balance_dd_rel_pct',
  'equity_dd_max',
  'equity_dd_max_pct',
  'history_quality',
] as const

export function newMt4Stats(): ReportStats {
  return Object.fromEntries(MT4_STAT_KEYS.map((key) => [key, null]))
}

const AMOUNT_AND_PCT = /([\d\s.,]+)\s*\(([\d.]+)%\)/
const COUNT_AND_PCT = /(\d+)\s*\(([\d.]+)%\)/
const PCT = /([\d.]+)%/
const LEADING_INTEGER = /^\s*[+-]?\d+/
const DIGITS = /\d+/

function numberFigure(key: string): (stats: ReportStats, value: string) => void {
  return (stats, value) => {
    stats[key] = parseReportNumber(value)
  }
}

function positions(countKey: string, wonKey: string): (stats: ReportStats, value: string) => void {
  return (stats, value) => {
    const m = COUNT_AND_PCT.exec(value)
    if (!m) return
    const count = parseInt(m[1], 10)
    stats[countKey] = count
    stats[wonKey] = roundHalfUp((count * parseReportNumber(m[2])) / 100)
  }
}

function firstDigits(key: string): (stats: ReportStats, value: string) => void {
  return (stats, value) => {
    const m = DIGITS.exec(value)
    if (m) stats[key] = parseInt(m[0], 10)
  }
}

const FIGURES = new Map<string, (stats: ReportStats, value: string) => void>([
  ['Initial deposit', numberFigure('initial_deposit')],
  ['Total net profit', numberFigure('total_net_profit')],
  ['Gross profit', numberFigure('gross_profit')],
  ['Gross loss', numberFigure('gross_loss')],
  ['Profit factor', numberFigure('profit_factor')],
  ['Expected payoff', numberFigure('expected_payoff')],
  ['Absolute drawdown', numberFigure('balance_dd_abs')],
  [
    'Maximal drawdown',
    (stats, value) => {
      const m = AMOUNT_AND_PCT.exec(value)
      if (m) {
        stats.balance_dd_max = parseReportNumber(m[1])
        stats.balance_dd_max_pct = parseReportNumber(m[2])
      } else {
        stats.balance_dd_max = parseReportNumber(value)
      }
    },
  ],
  [
    'Relative drawdown',
    (stats, value) => {
      const m = PCT.exec(value)
      if (m) stats.balance_dd_rel_pct = parseReportNumber(m[1])
    },
  ],
  [
    'Total trades',
    (stats, value) => {
      const m = LEADING_INTEGER.exec(value)
      const n = m ? parseInt(m[0], 10) : 0
      stats.total_trades = n === 0 ? null : n
    },
  ],
  ['Short positions (won %)', positions('short_trades', 'short_trades_won')],
  ['Long positions (won %)', positions('long_trades', 'long_trades_won')],
  ['Profit trades (% of total)', firstDigits('profit_trades')],
  ['Loss trades (% of total)', firstDigits('loss_trades')],
  [
    'Modelling quality',
    (stats, value) => {
      // "n/a" and other texts without a figure give no quality rather than 0.
      stats.history_quality = DIGITS.test(value) ? roundHalfUp(parseReportNumber(value.replace('%', ''))) : null
    },
  ],
])

export function readMt4FiguresRow(cells: string[], stats: ReportStats): void {
  if (cells.length < 2) return
  let i = 0
  while (i < cells.length - 1) {
    const label = translateMt4Label(cells[i])
    const value = cells[i + 1].trim()
    const figure = label && value ? FIGURES.get(label) : undefined
    if (figure) {
      figure(stats, value)
      i += 2
    } else {
      i += 1
    }
  }
}
