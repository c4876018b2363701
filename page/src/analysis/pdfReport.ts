// Figures of the printable report: its number texts, strategy rows, tiles, statistics and the
// values of its small charts. Colours are fixed, the document does not follow the theme.
import type { BarSpec } from '../charts/barChart'
import type { ThemePalette } from '../charts/chartPalette'
import { round2 } from '../stats/rounding'
import type { MonthlyRow, Trade, TradeStats } from '../stats/records'
import { ratiosOf } from '../stats/ratios'
import { currencySign, formatAmount, formatGrouped, formatLocalMinute, MISSING } from '../kit/figureFormat'
import { MONTH_NAMES } from './tradeBuckets'
import { tradePl } from './tradeRows'

export const pdfPalette = Object.freeze({
  pos: '#067a57',
  neg: '#b42318',
  accent: '#5e6ad2',
  muted: '#6b7280',
  grid: '#e5e7eb',
  border: '#d1d5db',
})

export const pdfChartPalette: ThemePalette = {
  ...pdfPalette,
  surface: '#ffffff',
  text: '#111827',
}

export const WEEKDAYS = Object.freeze(['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'])

// The document writes an absent figure as 0.
export function formatPrintNumber(x: number | null | undefined, d = 2): string {
  return formatGrouped(x ?? 0, d)
}

// The sign is decided on the rounded amount, so a tiny loss is "$0.00", never "-$0.00";
// `currency` is the account's, "$" where the report names none.
export function formatPrintUsd(x: number | null | undefined, d = 2, currency?: string | null): string {
  return formatAmount(x ?? 0, d, currency)
}

// The equity curve's money axis: "$10,250", "€-40".
export function printAxisMoney(v: number, currency?: string | null): string {
  return currencySign(currency) + formatGrouped(Math.round(v), 0)
}

export type PrintClass = 'pos' | 'neg' | ''

export function printSignClass(x: number): PrintClass {
  return x > 0 ? 'pos' : x < 0 ? 'neg' : ''
}

// A ratio the trades leave without a value prints "—" without colour, as the overview shows it.
function ratioCell(label: string, v: number | null, d: number, suffix: string, by: number): PrintCell {
  return v === null ? { label, value: MISSING, cls: '' } : { label, value: `${formatPrintNumber(v, d)}${suffix}`, cls: printSignClass(v - by) }
}

// The moment the report was made, in the page's date form on the local clock.
export function generationTime(now: Date): string {
  return formatLocalMinute(now.getTime())
}

export function pdfTradePl(t: Pick<Trade, 'ticket' | 'profit'>, stats: Pick<TradeStats, 'normPlMap'>): number {
  return tradePl(t, stats.normPlMap)
}

export interface StrategyRow {
  name: string
  trades: number
  net: number
  pf: number
  winRate: number
  avg: number
}

export function strategyRows(trades: readonly Trade[], stats: Pick<TradeStats, 'normPlMap'>): StrategyRow[] {
  const groups = new Map<string, number[]>()
  for (const t of trades) {
    if (!t.commentOpen) continue
    const list = groups.get(t.commentOpen) ?? []
    list.push(pdfTradePl(t, stats))
    groups.set(t.commentOpen, list)
  }
  return [...groups]
    .map(([name, pls]) => {
      const net = pls.reduce((s, x) => s + x, 0)
      const won = pls.filter((x) => x >= 0)
      const gw = won.reduce((s, x) => s + x, 0)
      const gl = Math.abs(pls.filter((x) => x < 0).reduce((s, x) => s + x, 0))
      const pf = gl > 0 ? gw / gl : gw > 0 ? Infinity : 0
      return { name, trades: pls.length, net, pf, winRate: (won.length / pls.length) * 100, avg: net / pls.length }
    })
    .sort((a, b) => a.name.localeCompare(b.name))
}

export function formatPf(pf: number): string {
  return pf === Infinity ? '∞' : formatPrintNumber(pf)
}

export interface PrintCell {
  label: string
  value: string
  cls: PrintClass
}

type T = (key: string) => string

export function depositShares(stats: TradeStats, deposit: number) {
  const share = (x: number) => (deposit > 0 ? (x / deposit) * 100 : 0)
  const yearly = share(stats.yearlyAvgProfit)
  return {
    ret: share(stats.netProfit),
    yearly,
    monthly: share(stats.monthlyAvgProfit),
    annualDd: stats.maxDdPct > 0 ? yearly / stats.maxDdPct : 0,
  }
}

export function pdfKpiTiles(stats: TradeStats, deposit: number, t: T, currency?: string | null): PrintCell[] {
  const money = (x: number | null | undefined, d = 2) => formatPrintUsd(x, d, currency)
  const s = depositShares(stats, deposit)
  const r = ratiosOf(stats)
  const days = `${stats.stagnationDays} ${t('pdf.days')}`
  return [
    { label: t('pdf.startBalance'), value: money(deposit, 0), cls: '' },
    { label: t('dashboard.trades'), value: String(stats.trades), cls: '' },
    ratioCell(t('dashboard.profitFactor'), r.profitFactor, 2, '', 1),
    ratioCell(t('dashboard.returnDd'), r.recoveryFactor, 2, '', 1),
    ratioCell(t('dashboard.winRate'), r.winRate, 1, '%', 50),
    { label: t('pdf.drawdown'), value: money(stats.maxDd, 2), cls: 'neg' },
    { label: t('pdf.drawdownPct'), value: `${formatPrintNumber(stats.maxDdPct)}%`, cls: 'neg' },
    { label: t('dashboard.yearlyAvgKpi'), value: money(stats.yearlyAvgProfit, 0), cls: printSignClass(stats.yearlyAvgProfit) },
    { label: t('dashboard.monthlyAvgKpi'), value: money(stats.monthlyAvgProfit, 0), cls: printSignClass(stats.monthlyAvgProfit) },
    r.expectedPl === null
      ? { label: t('pdf.avgTrade'), value: MISSING, cls: '' }
      : { label: t('pdf.avgTrade'), value: money(r.expectedPl), cls: printSignClass(r.expectedPl) },
    ratioCell(t('pdf.annualDd'), stats.maxDdPct > 0 ? s.annualDd : null, 2, '', 1),
    { label: t('pdf.returnPct'), value: `${formatPrintNumber(s.ret, 1)}%`, cls: printSignClass(s.ret) },
    { label: 'CAGR', value: `${formatPrintNumber(stats.cagrPct)}%`, cls: printSignClass(stats.cagrPct) },
    { label: t('pdf.stagnation'), value: days, cls: '' },
    { label: t('pdf.maxConsecLosses'), value: String(stats.maxConsecLosses), cls: '' },
  ]
}

export function pdfStatCells(stats: TradeStats, t: T, currency?: string | null): PrintCell[] {
  const money = (x: number | null | undefined) => formatPrintUsd(x, 2, currency)
  return [
    { label: t('pdf.wins'), value: String(stats.wins), cls: 'pos' },
    { label: t('pdf.losses'), value: String(stats.losses), cls: 'neg' },
    { label: t('pdf.grossProfit'), value: money(stats.grossProfit), cls: 'pos' },
    { label: t('pdf.grossLoss'), value: money(stats.grossLoss), cls: 'neg' },
    { label: t('pdf.avgWin'), value: money(stats.avgWin), cls: 'pos' },
    { label: t('pdf.avgLoss'), value: money(stats.avgLoss), cls: 'neg' },
    { label: t('pdf.largestWin'), value: money(stats.maxWin), cls: 'pos' },
    { label: t('pdf.largestLoss'), value: money(stats.maxLoss), cls: 'neg' },
    { label: t('pdf.maxConsecWins'), value: `${stats.maxConsecWins} (${money(stats.maxConsecWinsProfit)})`, cls: '' },
    { label: t('pdf.maxConsecLosses'), value: `${stats.maxConsecLosses} (${money(stats.maxConsecLossesLoss)})`, cls: '' },
    { label: t('pdf.payout'), value: formatPrintNumber(stats.payoutRatio), cls: '' },
    { label: t('pdf.stagnation'), value: `${stats.stagnationDays} ${t('pdf.days')}`, cls: '' },
    { label: t('pdf.shortWon'), value: `${stats.shortTrades} / ${formatPrintNumber(stats.shortWonPct, 1)}%`, cls: '' },
    { label: t('pdf.longWon'), value: `${stats.longTrades} / ${formatPrintNumber(stats.longWonPct, 1)}%`, cls: '' },
    { label: t('pdf.periodDays'), value: String(stats.periodDays), cls: '' },
    { label: t('pdf.finalBalance'), value: money(stats.finalBalance), cls: '' },
  ]
}

// The list cut into runs of `per` items, the last one shorter.
export function inRows<T>(list: readonly T[], per: number): T[][] {
  const rows: T[][] = []
  for (let i = 0; i < list.length; i += per) rows.push(list.slice(i, i + per))
  return rows
}

export function monthValues(byMonth: TradeStats['byMonth']): number[] {
  const out = new Array<number>(12).fill(0)
  for (const [key, m] of byMonth) out[Number(key.slice(5, 7)) - 1]! += m.pl
  return out
}

function signSpec(labels: string[], values: number[]): BarSpec {
  const v = values.map(round2)
  return {
    labels,
    series: [{ name: '', values: v, colors: v.map((x) => (x >= 0 ? pdfPalette.pos : pdfPalette.neg)) }],
    maxWidth: 40,
    gap: 0.25,
  }
}

export interface MiniChart {
  caption: string
  spec: BarSpec
}

export function reportMiniCharts(stats: TradeStats, monthly: readonly MonthlyRow[], t: T): MiniChart[] {
  const hours = stats.byHour.map((_, i) => String(i))
  const days = stats.byWeekday.map((_, i) => WEEKDAYS[i] ?? '')
  const years = [...monthly].sort((a, b) => a.year - b.year)
  return [
    { caption: t('pdf.chPlHour'), spec: signSpec(hours, stats.byHour.map((b) => b.win + b.loss)) },
    { caption: t('pdf.chPlWeekday'), spec: signSpec(days, stats.byWeekday.map((b) => b.win + b.loss)) },
    { caption: t('pdf.chPlMonth'), spec: signSpec([...MONTH_NAMES], monthValues(stats.byMonth)) },
    { caption: t('pdf.chPlYear'), spec: signSpec(years.map((r) => String(r.year)), years.map((r) => r.ytd)) },
    {
      caption: t('pdf.chTradesHour'),
      spec: { labels: hours, series: [{ name: '', values: stats.byHour.map((b) => b.count), colors: [pdfPalette.accent] }], maxWidth: 40 },
    },
    {
      caption: t('pdf.chWlWeekday'),
      spec: {
        labels: days,
        series: [
          { name: '', values: stats.byWeekday.map((b) => round2(b.win)), colors: [pdfPalette.pos] },
          { name: '', values: stats.byWeekday.map((b) => round2(-b.loss)), colors: [pdfPalette.neg] },
        ],
        maxWidth: 40,
        gap: 0.3,
      },
    },
  ]
}

export function tradeNote(t: Pick<Trade, 'commentOpen' | 'commentClose'>): string {
  return t.commentOpen || t.commentClose || MISSING
}
