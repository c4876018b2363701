// Rounding with halves toward positive infinity (2.5 -> 3, -12.5 -> -12), done in double precision.

export function roundHalfUp(x: number): number {
  return Math.round(x) + 0
}

export function round2(x: number): number {
  return Math.round(x * 100) / 100 + 0
}

export function round4(x: number): number {
  return Math.round(x * 10000) / 10000 + 0
}
