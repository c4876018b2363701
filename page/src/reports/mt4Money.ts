// The money of a MetaTrader 4 close. A row prints its order's profit rounded to the cent while the
// balance column carries the exact running sum, so the order's money is its step in that column
// wherever the step lies within a cent of the printed profit. A result printed with a minus sign
// lost money, if less than half a cent: where the step shows no loss, it is the smallest loss that
// a sum of cents leaves out.
import { addMoney, centsOf } from '../stats/rounding'

export const UNSEEN_LOSS = -1e-6

// The balance the next close steps from: the deposit, or null until a printed balance is known.
export type Mt4Balance = { before: number | null }

function stepMoney(profit: number, balance: number, state: Mt4Balance): number {
  const before = state.before
  // a balance left blank or cut: the printed profit, and the next step from the balance it makes
  if (before !== null && balance === 0 && Math.abs(centsOf(addMoney(before, profit))) > 1) {
    state.before = addMoney(before, profit)
    return profit
  }
  if (before === null) {
    if (balance !== 0) state.before = balance
    return profit
  }
  state.before = balance
  const step = addMoney(balance, -before)
  return Math.abs(centsOf(step) - centsOf(profit)) <= 1 + 1e-9 ? step : profit
}

export function closeMoney(resultText: string, profit: number, balance: number, state: Mt4Balance): number {
  const money = stepMoney(profit, balance, state)
  return /^[-\u2212]/.test(resultText) && money >= 0 ? UNSEEN_LOSS : money
}
