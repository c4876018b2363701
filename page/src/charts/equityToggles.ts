// The curve toggles of the equity chart: one of balance and equity always stays visible.

export interface CurveToggles {
  balanceShown: boolean
  equityShown: boolean
}

// Hiding the balance needs a visible equity curve; showing it is always allowed.
export function toggleBalance(state: CurveToggles, hasRecon: boolean): CurveToggles {
  if (!state.balanceShown) return { ...state, balanceShown: true }
  if (hasRecon && state.equityShown) return { ...state, balanceShown: false }
  return state
}

// Hiding the equity curve while the balance is hidden brings the balance back first.
export function toggleEquity(state: CurveToggles): CurveToggles {
  const balanceShown = state.equityShown && !state.balanceShown ? true : state.balanceShown
  return { balanceShown, equityShown: !state.equityShown }
}

export function toggleMember(hidden: ReadonlySet<string>, name: string): Set<string> {
  const next = new Set(hidden)
  if (!next.delete(name)) next.add(name)
  return next
}
