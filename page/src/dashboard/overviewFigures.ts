// Every text of the backtest overview, made from the dashboard's statistics, the tester's own
// figures and the latest equity reconstruction.
import {
  currencySign,
  figureValue,
  formatAffixed,
  formatAmount,
  formatFixed as ff,
  formatGrouped,
  formatMoney as fm,
  signClass,
  type FigureClass,
} from '../kit/figureFormat'
import type { Tone } from '../kit/kpiTone'
import type { ReportStats } from '../reports/reportRecords'
import type { MonthlyRow, TradeStats } from '../stats/records'
import { ratiosOf } from '../stats/ratios'
import type { ReconSummary } from '../charts/storedRecon'
import { unconfirmedText } from '../charts/reconTexts'

type T = (key: string) => string

export type TileIcon =
  | 'wallet'
  | 'activity'
  | 'rising'
  | 'calendar'
  | 'shield'
  | 'target'
  | 'falling'
  | 'dollar'
  | 'lineChart'
  | 'layers'
  | 'numbered'

// A piece of a tile's third line; highlighted pieces take the text colour, warning ones amber.
export interface LinePart {
  text: string
  hl?: boolean
  warn?: boolean
}

export interface Tile {
  icon: TileIcon
  tone: Tone
  label: string
  value: string
  valueClass: FigureClass
  line: LinePart[]
}

export interface Figure {
  label: string
  value: string
  cls: FigureClass
}

export interface DerivedFigures {
  yearlyPct: number
  monthlyPct: number
  dailyAvg: number
  annualOverDd: number | null
  stagnationPct: number
}

// A dollar figure of the overview's tables: "$ 1,234.50", "$ -70.00".
// `currency`: the account's currency, "$" where the report names none
const usd = (v: number, currency?: string | null) => `${currencySign(currency).trim()} ${formatGrouped(v, 2)}`

// The figure less `by`, for its sign colour; nothing for a missing figure.
function less(v: number | null, by: number): number | null {
  return v === null ? null : v - by
}

export function derivedFigures(stats: TradeStats, balance: number): DerivedFigures {
  const yearlyPct = balance > 0 ? (stats.yearlyAvgProfit / balance) * 100 : 0
  return {
    yearlyPct,
    monthlyPct: balance > 0 ? (stats.monthlyAvgProfit / balance) * 100 : 0,
    dailyAvg: stats.periodDays > 0 ? stats.netProfit / stats.periodDays : 0,
    annualOverDd: stats.maxDdPct > 0 ? yearlyPct / stats.maxDdPct : null,
    stagnationPct: stats.periodDays > 0 ? (stats.stagnationDays / stats.periodDays) * 100 : 0,
  }
}

export function heroFigures(stats: TradeStats, balance: number, t: T, currency?: string | null) {
  const d = derivedFigures(stats, balance)
  const row = (label: string, v: number): Figure => ({ label, value: `${ff(v, 2)} %`, cls: signClass(v) })
  return {
    value: fm(stats.netProfit, 1, currency),
    valueClass: signClass(stats.netProfit),
    rows: [
      row(t('dashboard.returnPct'), stats.returnPct),
      row(t('dashboard.yearlyAvgPct'), d.yearlyPct),
      row(t('dashboard.monthlyAvgPct'), d.monthlyPct),
      row('CAGR', stats.cagrPct),
    ],
  }
}

// The report's own figure, or null when it lacks it.
function reported(stats: ReportStats, key: string): number | null {
  return figureValue(stats[key])
}

export const hl = (text: string): LinePart => ({ text, hl: true })
export const plain = (text: string): LinePart => ({ text })

export function tile(icon: TileIcon, tone: Tone, label: string, value: string, valueClass: FigureClass, line: LinePart[]): Tile {
  return { icon, tone, label, value, valueClass, line }
}

// The six tiles both overviews open with.
export function leadTiles(stats: TradeStats, balance: number, d: DerivedFigures, t: T, currency?: string | null): Tile[] {
  const r = ratiosOf(stats)
  return [
    tile('wallet', 'a', t('dashboard.startBalance'), formatAmount(balance, 0, currency), '', [
      plain(`${t('dashboard.finalBalance')} `),
      hl(formatAmount(stats.finalBalance, 0, currency)),
    ]),
    tile('activity', 'a', t('dashboard.trades'), String(stats.trades), '', [
      hl(String(stats.wins)),
      plain(` ${t('dashboard.winsWord')} · `),
      hl(String(stats.losses)),
      plain(` ${t('dashboard.lossesWord')}`),
    ]),
    tile('rising', 'c', t('dashboard.profitFactor'), ff(r.profitFactor, 2), signClass(less(r.profitFactor, 1)), [
      plain(` ${formatAmount(stats.grossProfit, 0, currency)} / ${formatAmount(Math.abs(stats.grossLoss), 0, currency)}`),
    ]),
    tile('calendar', 'b', t('dashboard.yearlyAvgKpi'), fm(stats.yearlyAvgProfit, 0, currency), signClass(stats.yearlyAvgProfit), [
      hl(`${ff(d.yearlyPct, 1)}%`),
      plain(` / ${t('dashboard.returnWord')}`),
    ]),
    tile('calendar', 'c', t('dashboard.monthlyAvgKpi'), fm(stats.monthlyAvgProfit, 0, currency), signClass(stats.monthlyAvgProfit), [
      plain(`${t('dashboard.dailyAvg')} `),
      hl(fm(d.dailyAvg, 2, currency)),
    ]),
    tile('shield', 'b', t('dashboard.returnDd'), ff(r.recoveryFactor, 2), signClass(less(r.recoveryFactor, 1)), [
      plain(`${t('dashboard.expWord')} ${formatAffixed(r.expectedPl, 2, currencySign(currency))}`),
    ]),
  ]
}

// " · M1", or the reconstruction dialog's word for ticks.
export function reconKindText(recon: ReconSummary, t: T): string {
  return ` · ${recon.kind === 'ticks' ? t('chart.ticks') : 'M1'}`
}

// The kind of a reconstruction, and beside it, as the chart shows it, a quality under 100 %: the
// positions it could not value; or one holding unconfirmed slots, with their count.
export function reconLine(recon: ReconSummary, t: T): LinePart[] {
  const kind = plain(reconKindText(recon, t))
  const unconfirmed = unconfirmedText(recon.unconfirmed ?? 0, recon.kind === 'ticks', t)
  if (recon.quality === null || (recon.quality >= 100 && !unconfirmed)) return [kind]
  const quality: LinePart[] = [kind, plain(' · MQ '), { text: formatAffixed(recon.quality, 1, '', '%'), hl: true, warn: true }]
  return unconfirmed ? [...quality, plain(' · '), { text: unconfirmed, warn: true }] : quality
}

export function balanceDdTile(stats: TradeStats, t: T, currency?: string | null): Tile {
  return tile('falling', 'e', t('dashboard.maxBalanceDd'), formatAmount(stats.maxDd, 0, currency), 'neg', [hl(`${ff(stats.maxDdPct, 2)}%`)])
}

export function annualOverDdTile(stats: TradeStats, d: DerivedFigures, t: T): Tile {
  return tile('shield', 'a', t('dashboard.annualOverDd'), ff(d.annualOverDd, 2), '', [
    plain(`${ff(d.yearlyPct, 1)}% / ${ff(stats.maxDdPct, 1)}% `),
  ])
}

export function stagnationTile(stats: TradeStats, d: DerivedFigures, t: T): Tile {
  return tile('layers', 'c', t('dashboard.stagnation'), `${stats.stagnationDays} ${t('dashboard.daysShort')}`, '', [
    plain(`${ff(d.stagnationPct, 1)}% ${t('dashboard.ofPeriod')}`),
  ])
}

export function overviewTiles(
  stats: TradeStats,
  balance: number,
  report: ReportStats,
  recon: ReconSummary | null,
  t: T,
  currency?: string | null,
): Tile[] {
  const d = derivedFigures(stats, balance)
  const r = ratiosOf(stats)
  // a reconstruction that valued nothing leaves the tester's figure
  const measured = recon && recon.dd !== null ? recon : null
  const eqDd = measured ? measured.dd : reported(report, 'equity_dd_max')
  const eqPct = measured ? measured.pct : reported(report, 'equity_dd_max_pct')
  return [
    ...leadTiles(stats, balance, d, t, currency),
    tile('target', 'b', t('dashboard.winRate'), formatAffixed(r.winRate, 1, '', '%'), signClass(less(r.winRate, 50)), [
      plain(` Short ${formatAffixed(r.shortWonPct, 1, '', '%')} · Long ${formatAffixed(r.longWonPct, 1, '', '%')} `),
    ]),
    balanceDdTile(stats, t, currency),
    tile('falling', 'e', t('dashboard.maxEquityDd'), formatAmount(eqDd, 0, currency), 'neg', [
      hl(formatAffixed(eqPct, 2, '', '%')),
      ...(measured ? reconLine(measured, t) : []),
    ]),
    tile('dollar', 'd', t('dashboard.avgTrade'), formatAffixed(r.expectedPl, 2, currencySign(currency)), '', [
      plain(`${t('dashboard.payoutRatio')} `),
      hl(ff(r.payoutRatio, 2)),
    ]),
    annualOverDdTile(stats, d, t),
    tile('lineChart', 'd', 'Sharpe', ff(reported(report, 'sharpe_ratio'), 2), '', [
      plain(` AHPR ${ff(reported(report, 'ahpr_pct'), 2)}% `),
    ]),
    tile('activity', 'd', 'Z-Score', ff(reported(report, 'z_score'), 2), '', [
      plain(`${ff(reported(report, 'z_probability'), 1)}% ${t('dashboard.probWord')}`),
    ]),
    stagnationTile(stats, d, t),
    tile('numbered', 'a', t('dashboard.maxConsecLosses'), String(stats.maxConsecLosses), 'neg', [
      plain(` ${usd(stats.maxConsecLossesLoss, currency)}`),
    ]),
  ]
}

export function strategyFigures(stats: TradeStats, report: ReportStats, t: T): Figure[] {
  const f = (label: string, value: string): Figure => ({ label, value, cls: '' })
  const r = ratiosOf(stats)
  return [
    f(t('dashboard.winsLossesRatio'), ff(stats.winsLossesRatio, 2)),
    f(t('dashboard.payoutRatio'), ff(r.payoutRatio, 2)),
    f(t('dashboard.expectancy'), ff(r.expectedPl, 2)),
    f('Z-Score', ff(reported(report, 'z_score'), 2)),
    f('GHPR', ff(reported(report, 'ghpr'), 4)),
    f('LR Correlation', ff(reported(report, 'lr_correlation'), 2)),
  ]
}

function figureOf(t: T) {
  return (key: string, value: string, cls: FigureClass = ''): Figure => ({ label: t(key), value, cls })
}

// The wins and losses both overviews list first.
export function winLossFigures(stats: TradeStats, t: T, currency?: string | null): Figure[] {
  const f = figureOf(t)
  return [
    f('dashboard.wins', String(stats.wins), 'pos'),
    f('dashboard.losses', String(stats.losses), 'neg'),
    f('dashboard.grossProfit', usd(stats.grossProfit, currency), 'pos'),
    f('dashboard.grossLoss', usd(stats.grossLoss, currency), 'neg'),
    f('dashboard.avgWin', usd(stats.avgWin, currency)),
    f('dashboard.avgLoss', usd(stats.avgLoss, currency)),
    f('dashboard.largestWin', usd(stats.maxWin, currency)),
    f('dashboard.largestLoss', usd(stats.maxLoss, currency)),
  ]
}

export function consecFigures(stats: TradeStats, t: T, currency?: string | null): Figure[] {
  const f = figureOf(t)
  return [
    f('dashboard.maxConsecWins', `${stats.maxConsecWins} (${usd(stats.maxConsecWinsProfit, currency)})`),
    f('dashboard.maxConsecLosses', `${stats.maxConsecLosses} (${usd(stats.maxConsecLossesLoss, currency)})`),
  ]
}

export function tradeFigures(stats: TradeStats, t: T, currency?: string | null): Figure[] {
  const f = figureOf(t)
  return [
    ...winLossFigures(stats, t, currency),
    ...consecFigures(stats, t, currency),
    f('dashboard.avgConsecWins', ff(stats.avgConsecWins, 1)),
    f('dashboard.avgConsecLosses', ff(stats.avgConsecLosses, 1)),
  ]
}

export interface SymbolLine {
  symbol: string
  trades: string
  winRate: string
  profitFactor: string
  netProfit: string
  netClass: FigureClass
}

// Shown only when more than one symbol traded.
export function symbolLines(stats: TradeStats): SymbolLine[] {
  if (stats.bySymbol.size <= 1) return []
  return [...stats.bySymbol.values()].map((s) => ({
    symbol: s.symbol,
    trades: String(s.trades),
    winRate: `${ff(s.winRate, 2)} %`,
    profitFactor: ff(s.profitFactor, 2),
    netProfit: formatGrouped(s.netProfit, 2),
    netClass: signClass(s.netProfit),
  }))
}

export interface MonthCell {
  text: string
  cls: FigureClass
}

export interface MonthLine {
  year: number
  months: MonthCell[]
  ytd: MonthCell
}

export function monthLines(rows: readonly MonthlyRow[]): MonthLine[] {
  const cell = (v: number | null): MonthCell => (v === null ? { text: '', cls: '' } : { text: formatGrouped(v, 2), cls: signClass(v) })
  return rows.map((r) => ({ year: r.year, months: r.months.map(cell), ytd: cell(r.ytd) }))
}
