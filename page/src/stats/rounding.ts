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

// Money in cents. A report prints its money to the cent, so a sum of its figures is a whole number
// of cents and is added as one, free of the binary fraction's error (0.3 - 0.1 - 0.2 is 0); a
// result rescaled from one keeps its fraction of a cent.
export function centsOf(amount: number): number {
  const cents = amount * 100
  const whole = Math.round(cents)
  return Math.abs(cents - whole) < 1e-6 ? whole + 0 : cents
}

export function fromCents(cents: number): number {
  return cents / 100 + 0
}

// The sum of amounts of money, added in cents.
export function addMoney(...amounts: number[]): number {
  let cents = 0
  for (const amount of amounts) cents += centsOf(amount)
  return fromCents(cents)
}
