import { describe, expect, it } from 'vitest'
import { toggleBalance, toggleEquity, toggleMember } from '../../src/charts/equityToggles'

const s = (balanceShown: boolean, equityShown: boolean) => ({ balanceShown, equityShown })

describe('curve toggles', () => {
  it.each<[string, boolean, boolean, boolean, boolean, boolean]>([
    ['hides the balance while the equity is shown', true, true, true, false, true],
    ['keeps the balance without a reconstruction', true, true, false, true, true],
    ['keeps the balance while the equity is hidden', true, false, true, true, false],
    ['always shows a hidden balance', false, true, true, true, true],
  ])('toggleBalance %s', (_name, balance, equity, hasRecon, wantBalance, wantEquity) => {
    expect(toggleBalance(s(balance, equity), hasRecon)).toEqual(s(wantBalance, wantEquity))
  })

  it.each<[string, boolean, boolean, boolean, boolean]>([
    ['hides the equity', true, true, true, false],
    ['shows the equity', true, false, true, true],
    ['brings the balance back when hiding the equity with the balance hidden', false, true, true, false],
  ])('toggleEquity %s', (_name, balance, equity, wantBalance, wantEquity) => {
    expect(toggleEquity(s(balance, equity))).toEqual(s(wantBalance, wantEquity))
  })

  it('toggleMember adds a name and takes it out again', () => {
    const once = toggleMember(new Set(), 'A')
    expect([...once]).toEqual(['A'])
    expect([...toggleMember(once, 'A')]).toEqual([])
  })
})
