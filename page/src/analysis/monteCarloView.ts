// The Monte Carlo tab's figures: tiles, histogram bars and the strip, from one result.
import type { BarSpec } from '../charts/barChart'
import { formatFixed } from '../kit/figureFormat'
import { buildHistogram, dollarsText, signedDollars, type MonteCarloResult } from './monteCarlo'

export const GREEN = 'rgba(6,122,87,.65)'
export const AMBER = 'rgba(180,83,9,.65)'
export const RED = 'rgba(180,35,24,.65)'

export function simsLabel(n: number): string {
  return n >= 1000 ? `${n / 1000}k` : String(n)
}

// `currency`: the account's, "$" where the report names none.
export function finalHistogram(r: MonteCarloResult, currency?: string | null): BarSpec {
  const h = buildHistogram(r.analytics.finalBals, 20)
  return {
    labels: h.middles.map((m) => dollarsText(m, currency)),
    series: [{ name: '', values: h.counts, colors: h.middles.map((m) => (m >= r.deposit ? GREEN : RED)) }],
    maxWidth: 60,
    gap: 0.12,
  }
}

export function drawdownHistogram(r: MonteCarloResult): BarSpec {
  const h = buildHistogram(r.analytics.maxDDs, 16)
  return {
    labels: h.middles.map((m) => `${formatFixed(m, 1)}%`),
    series: [{ name: '', values: h.counts, colors: h.middles.map((m) => (m < 10 ? GREEN : m < 20 ? AMBER : RED)) }],
    maxWidth: 60,
    gap: 0.12,
  }
}

// The sub-line of the expected-balance tile; the share is "—" without a deposit.
export function expectedLine(r: MonteCarloResult, currency?: string | null): string {
  const diff = r.analytics.meanFinal - r.deposit
  const pct = r.deposit === 0 ? '—' : `${formatFixed((diff / r.deposit) * 100, 1)}%`
  return `${signedDollars(diff, currency)} (${pct})`
}

export function medianLine(r: MonteCarloResult, currency?: string | null): string {
  const a = r.analytics
  return ` P5 ${dollarsText(a.p5Final, currency)} · P95 ${dollarsText(a.p95Final, currency)}`
}

export function percentText(v: number | null): string {
  return v === null ? '—' : `${formatFixed(v, 1)}%`
}
