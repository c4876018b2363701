import { afterEach, describe, expect, it } from 'vitest'
import { effectScope, type EffectScope } from 'vue'
import type {
  BacktestProposal,
  BacktestProposalCheck,
  PortfolioProposal,
  ResolvedPortfolioProposal,
} from '../../src/settings/proposalRecords'
import { useProposals, type ProposalSteps } from '../../src/settings/useProposals'
import { deferred, type Deferred } from '../lists/deferred'

const portfolio = (name: string): PortfolioProposal => ({
  kind: 'lrv-studio.portfolio-proposal',
  name,
  items: [{ report_id: 1, multiplier: 1 }],
})
const backtest = (name: string): BacktestProposal => ({
  kind: 'lrv-studio.backtest-proposal',
  name,
  source_report_id: 1,
  filter: { kind: 'symbol', keep: ['EURUSD'] },
})
const resolved = (p: PortfolioProposal): ResolvedPortfolioProposal => ({
  proposal: p,
  resolved: [{ report_id: 1, localName: 'One', multiplier: 1 }],
  missing: [],
})
const checked = (p: BacktestProposal): BacktestProposalCheck => ({ proposal: p, sourceName: 'One', keptDealCount: 2, ok: true })

let scope: EffectScope | null = null
afterEach(() => {
  scope?.stop()
  scope = null
})

// The handlers over steps that each wait for the test, with every creation recorded.
function setUp() {
  const looked: Array<Deferred<void>> = []
  const applying: Array<Deferred<void>> = []
  const created: string[] = []
  let generation = 0
  const wait = (list: Array<Deferred<void>>) => {
    const d = deferred<void>()
    list.push(d)
    return d.promise
  }
  const steps: ProposalSteps = {
    resolvePortfolio: async (p) => (await wait(looked), resolved(p)),
    checkBacktest: async (p) => (await wait(looked), checked(p)),
    applyPortfolio: async (r) => (await wait(applying), created.push(r.proposal.name)),
    applyBacktest: async (c) => (await wait(applying), created.push(c.proposal.name)),
  }
  scope = effectScope()
  const p = scope.run(() => useProposals(() => generation++, steps))!
  return { p, looked, applying, created, generation: () => generation }
}

const settle = () => new Promise((r) => setTimeout(r, 0))

describe('the pending proposals', () => {
  it('take the newest proposal of a kind, also when an older look-up ends later', async () => {
    const { p, looked } = setUp()
    const older = p.showProposal({ type: 'portfolio', data: portfolio('older') })
    const newer = p.showProposal({ type: 'portfolio', data: portfolio('newer') })
    looked[1].resolve()
    expect(await newer).toBe(true)
    looked[0].resolve()
    expect(await older).toBe(false)
    expect(p.pendingPortfolio.value?.proposal.name).toBe('newer')
  })

  it('create the portfolio first, then the backtest, raising the generation after each', async () => {
    const { p, looked, applying, created, generation } = setUp()
    const shown = [p.showProposal({ type: 'portfolio', data: portfolio('mix') }), p.showProposal({ type: 'backtest', data: backtest('slice') })]
    looked.forEach((d) => d.resolve())
    expect(await Promise.all(shown)).toEqual([true, true])
    const first = p.acceptProposal()
    // pressed again while busy: nothing more
    void p.acceptProposal()
    expect(p.busy.value).toBe(true)
    await settle()
    expect(applying).toHaveLength(1)
    applying[0].resolve()
    await first
    expect([created, generation(), p.pendingPortfolio.value, p.pendingBacktest.value?.proposal.name]).toEqual([['mix'], 1, null, 'slice'])
    const second = p.acceptProposal()
    await settle()
    applying[1].resolve()
    await second
    expect([created, generation(), p.pendingBacktest.value, p.busy.value]).toEqual([['mix', 'slice'], 2, null, false])
  })

  it('keep a proposal that arrived while the one before it was being created', async () => {
    const { p, looked, applying } = setUp()
    const shown = p.showProposal({ type: 'portfolio', data: portfolio('first') })
    looked[0].resolve()
    await shown
    const accepting = p.acceptProposal()
    const next = p.showProposal({ type: 'portfolio', data: portfolio('second') })
    looked[1].resolve()
    await next
    await settle()
    applying[0].resolve()
    await accepting
    expect(p.pendingPortfolio.value?.proposal.name).toBe('second')
  })

  it('keep the proposal with the error when creating fails', async () => {
    const { p, looked, applying, generation } = setUp()
    const shown = p.showProposal({ type: 'backtest', data: backtest('slice') })
    looked[0].resolve()
    await shown
    const accepting = p.acceptProposal()
    await settle()
    applying[0].reject(new Error('database is locked'))
    await accepting
    expect([p.error.value, p.pendingBacktest.value?.proposal.name, p.busy.value, generation()]).toEqual([
      'database is locked',
      'slice',
      false,
      0,
    ])
  })

  it('show a failed look-up as an error of its kind until dismissed', async () => {
    const { p, looked } = setUp()
    const shown = p.showProposal({ type: 'backtest', data: backtest('slice') })
    looked[0].reject('no such table: deals')
    expect(await shown).toBe(false)
    expect([p.error.value, p.failed.value, p.pendingBacktest.value]).toEqual(['no such table: deals', 'backtest', null])
    p.dismissProposal()
    expect([p.error.value, p.failed.value]).toEqual(['', null])
  })

  it('write nothing once their owner is gone', async () => {
    const { p, looked } = setUp()
    const shown = p.showProposal({ type: 'portfolio', data: portfolio('late') })
    scope!.stop()
    looked[0].resolve()
    expect(await shown).toBe(false)
    expect(p.pendingPortfolio.value).toBeNull()
  })
})
