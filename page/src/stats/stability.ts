// How closely the balance path (unscaled profits, close order) follows a straight line: R² from 0 to 1.
import { closeOrderSteps } from './closeOrder'
import type { Trade } from './records'
import { centsOf, fromCents } from './rounding'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

export function stabilityR2(trades: Trade[], deposit: number): number {
  return runSteps(stabilityR2Steps(trades, deposit))
}

// A step a few trades; `closing` is the trades' close order, where the caller has it.
export function* stabilityR2Steps(trades: Trade[], deposit: number, closing?: readonly number[]): Generator<void, number, void> {
  const n = trades.length
  if (n < 3) return 0
  const y: number[] = []
  let balance = centsOf(deposit)
  let counted = 0
  for (const i of closing ?? (yield* closeOrderSteps(trades))) {
    balance += centsOf(trades[i].profit)
    y.push(fromCents(balance))
    if (stepEnds(counted++)) yield
  }
  return lineR2(y)
}

// How closely values follow a straight line over their positions: R² from 0 to 1 (three or more).
export function lineR2(y: ArrayLike<number>): number {
  const n = y.length
  if (n < 3) return 0
  const sx = (n * (n - 1)) / 2
  const sxx = ((n - 1) * n * (2 * n - 1)) / 6
  let sy = 0
  let sxy = 0
  for (let i = 0; i < n; i++) {
    sy += y[i]
    sxy += i * y[i]
  }
  const den = n * sxx - sx * sx
  if (den === 0) return 0
  const slope = (n * sxy - sx * sy) / den
  const intercept = (sy - slope * sx) / n
  const mean = sy / n
  let residual = 0
  let total = 0
  for (let i = 0; i < n; i++) {
    residual += (y[i] - (intercept + slope * i)) ** 2
    total += (y[i] - mean) ** 2
  }
  if (total === 0) return 1
  const r2 = 1 - residual / total
  if (!(r2 > 0)) return 0
  return Math.min(1, r2)
}
