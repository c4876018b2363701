// Rescales each trade's lot (to a fixed lot, or against the running balance) and its profit with it.
import { centsOf, fromCents, round4, roundHalfUp } from './rounding'
import type { Trade } from './records'
import { runSteps } from './sortSteps'
import { stepEnds } from './stepSize'

const LOT_STEP = 0.01

export interface Rescaled {
  plMap: Map<number, number>
  volMap: Map<number, number>
}

export function rescalingOn(lotNormalize: boolean, defaultLot: number | null): boolean {
  return lotNormalize || (defaultLot !== null && defaultLot > 0)
}

// Walks the trades in the given close order; the running balance grows by the unscaled profits,
// in cents.
export function rescaleLots(
  trades: Trade[],
  order: number[],
  deposit: number,
  lotNormalize: boolean,
  initialBalance: number,
  defaultLot: number | null,
): Rescaled {
  return runSteps(rescaleLotsSteps(trades, order, deposit, lotNormalize, initialBalance, defaultLot))
}

// A step a few trades.
export function* rescaleLotsSteps(
  trades: Trade[],
  order: number[],
  deposit: number,
  lotNormalize: boolean,
  initialBalance: number,
  defaultLot: number | null,
): Generator<void, Rescaled, void> {
  const plMap = new Map<number, number>()
  const volMap = new Map<number, number>()
  let running = centsOf(initialBalance > 0 ? initialBalance : deposit)
  let counted = 0
  for (const i of order) {
    const trade = trades[i]
    const raw = trade.profit
    const vol = trade.volume ?? 0
    let newVolume = vol
    let factor = 1
    if (defaultLot !== null && defaultLot > 0) {
      newVolume = defaultLot
      factor = vol > 0 ? defaultLot / vol : 1
    } else if (lotNormalize && running > 0 && vol > 0) {
      const target = (deposit / fromCents(running)) * vol
      const steps = Math.max(1, roundHalfUp(target / LOT_STEP))
      newVolume = round4(steps * LOT_STEP)
      factor = newVolume / vol
    }
    plMap.set(trade.ticket, raw * factor)
    volMap.set(trade.ticket, newVolume)
    running += centsOf(raw)
    if (stepEnds(counted++)) yield
  }
  return { plMap, volMap }
}
