// The frame's side of the proposals: the pending portfolio and backtest proposals under review,
// and creating the one the user confirms.
import { ref, shallowRef } from 'vue'
import { useAlive } from '../kit/viewAlive'
import { errorText } from '../kit/errorText'
import { applyBacktestProposal, checkBacktestProposal } from './backtestProposal'
import { applyPortfolioProposal, resolvePortfolioProposal } from './portfolioProposal'
import type {
  BacktestProposal,
  BacktestProposalCheck,
  PortfolioProposal,
  ProposalEvent,
  ProposalType,
  ResolvedPortfolioProposal,
} from './proposalRecords'

export interface ProposalSteps {
  resolvePortfolio(p: PortfolioProposal): Promise<ResolvedPortfolioProposal>
  checkBacktest(p: BacktestProposal): Promise<BacktestProposalCheck>
  applyPortfolio(r: ResolvedPortfolioProposal): Promise<number>
  applyBacktest(c: BacktestProposalCheck): Promise<number>
}

const hostSteps: ProposalSteps = {
  resolvePortfolio: resolvePortfolioProposal,
  checkBacktest: checkBacktestProposal,
  applyPortfolio: applyPortfolioProposal,
  applyBacktest: applyBacktestProposal,
}

// `applied` runs after a proposal has been created.
export function useProposals(applied: () => void, steps: ProposalSteps = hostSteps) {
  const pendingPortfolio = shallowRef<ResolvedPortfolioProposal | null>(null)
  const pendingBacktest = shallowRef<BacktestProposalCheck | null>(null)
  const busy = ref(false)
  const error = ref('')
  // the kind of proposal whose look-up failed, so that the dialog shows the failure
  const failed = ref<ProposalType | null>(null)
  // the newest proposal of each kind wins over an older one still being looked up
  const latest: Record<ProposalType, number> = { portfolio: 0, backtest: 0 }
  const alive = useAlive()

  // Answers whether the proposal now waits for review; a later one of its kind replaces it.
  async function showProposal(event: ProposalEvent): Promise<boolean> {
    const ticket = ++latest[event.type]
    const current = () => alive() && ticket === latest[event.type]
    error.value = ''
    failed.value = null
    if ('error' in event) {
      if (event.type === 'portfolio') pendingPortfolio.value = null
      else pendingBacktest.value = null
      error.value = event.error
      failed.value = event.type
      return true
    }
    try {
      if (event.type === 'portfolio') {
        const resolved = await steps.resolvePortfolio(event.data)
        if (!current()) return false
        pendingPortfolio.value = resolved
      } else {
        const check = await steps.checkBacktest(event.data)
        if (!current()) return false
        pendingBacktest.value = check
      }
      return true
    } catch (e) {
      if (current()) {
        error.value = errorText(e)
        failed.value = event.type
      }
      return false
    }
  }

  // The portfolio proposal first; the one created is cleared unless a newer one took its place.
  async function acceptProposal(): Promise<void> {
    if (busy.value) return
    busy.value = true
    error.value = ''
    try {
      const portfolio = pendingPortfolio.value
      const backtest = pendingBacktest.value
      if (portfolio) {
        await steps.applyPortfolio(portfolio)
        if (pendingPortfolio.value === portfolio) pendingPortfolio.value = null
      } else if (backtest) {
        await steps.applyBacktest(backtest)
        if (pendingBacktest.value === backtest) pendingBacktest.value = null
      }
      if (alive()) applied()
    } catch (e) {
      if (alive()) error.value = errorText(e)
    } finally {
      busy.value = false
    }
  }

  function dismissProposal(): void {
    pendingPortfolio.value = null
    pendingBacktest.value = null
    error.value = ''
    failed.value = null
  }

  return { pendingPortfolio, pendingBacktest, busy, error, failed, showProposal, acceptProposal, dismissProposal }
}

export type Proposals = ReturnType<typeof useProposals>
