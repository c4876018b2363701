// One optimizer run from the built components to the ranked variants: the component limits, the
// equity request (which a stop abandons), the search in slices and how the run ended.
import { errorText } from '../kit/errorText'
import { isEquityObjective, type EquityOutcome } from './componentEquity'
import { MAX_COMPONENTS, MIN_COMPONENTS, type BuiltComponents } from './componentBuild'
import { runStepsInSlices, workSlices } from '../kit/workSlices'
import { yieldToUi } from '../kit/yieldToUi'
import { prepareOptimizationSteps } from './prepareOptimization'
import type { OptimizerComponent, OptimizerObjective, ProgressReport, WeightCandidate } from './optimizerRecords'
import { keepTopOf } from './resultRows'
import { searchWeights } from './searchWeights'

export type WeightMode = 'subset' | 'grid'

export const WEIGHT_GRIDS: Readonly<Record<WeightMode, number[]>> = {
  subset: [0, 1],
  grid: [0, 0.5, 1, 1.5, 2],
}

// The objective list's order, which is not the order of the label keys.
export const OBJECTIVE_ORDER: readonly OptimizerObjective[] = ['maxRetDd', 'maxRetEqDd', 'minBalDd', 'minEqDd', 'maxPf', 'maxProfit', 'minCorr']

// A number field's value, or the fallback while the field holds no number.
export function fieldNumber(value: unknown, fallback: number): number {
  if (value === '' || value === null || value === undefined) return fallback
  const n = Number(value)
  return Number.isFinite(n) ? n : fallback
}

export interface RunSettings {
  objective: OptimizerObjective
  weightMode: WeightMode
  iterations: number
  minTrades: number
  topN: string
}

// The stop of one run: the button sets it, leaving the page sets it too; `untilStopped` lets a
// wait give up at once.
export interface RunControl {
  stop(): void
  stopped(): boolean
  untilStopped: Promise<void>
}

export function createRunControl(): RunControl {
  let stopped = false
  let wake = () => {}
  const untilStopped = new Promise<void>((resolve) => (wake = resolve))
  return {
    stop() {
      stopped = true
      wake()
    },
    stopped: () => stopped,
    untilStopped,
  }
}

export type RunEnd =
  | { kind: 'error'; key: 'opt.errMinComponents' | 'opt.errMaxComponents' | 'opt.errNoResult' }
  // an equity objective without equity: the missing list of the last request tells why
  | { kind: 'noEquity' }
  | { kind: 'failed'; text: string }
  // the stop came while the components' equity was still awaited
  | { kind: 'stopped' }
  | { kind: 'done'; results: WeightCandidate[] }

export interface RunSteps {
  build(): Promise<BuiltComponents>
  fetchEquity(components: OptimizerComponent[]): Promise<EquityOutcome>
  // the components passed the limits: the run starts
  started(built: BuiltComponents): void
  // the equity request's outcome, or null when it failed
  equity(outcome: EquityOutcome | null): void
  progress: ProgressReport
}

type Waited<T> = { value: T } | { failed: unknown } | null

// The awaited value, its failure, or null once the run is stopped; a later answer goes nowhere.
async function unlessStopped<T>(work: Promise<T>, control: RunControl): Promise<Waited<T>> {
  if (control.stopped()) return null
  return Promise.race([
    work.then(
      (value) => ({ value }),
      (failed: unknown) => ({ failed }),
    ),
    control.untilStopped.then(() => null),
  ])
}

export async function runOptimizer(settings: RunSettings, steps: RunSteps, control: RunControl): Promise<RunEnd> {
  let built: BuiltComponents
  try {
    built = await steps.build()
  } catch (e) {
    return { kind: 'failed', text: errorText(e) }
  }
  const count = built.components.length
  if (count < MIN_COMPONENTS) return { kind: 'error', key: 'opt.errMinComponents' }
  if (count > MAX_COMPONENTS) return { kind: 'error', key: 'opt.errMaxComponents' }
  steps.started(built)
  const waited = await unlessStopped(steps.fetchEquity(built.components), control)
  if (waited === null) return { kind: 'stopped' }
  const outcome = 'value' in waited ? waited.value : null
  steps.equity(outcome)
  const equity = outcome?.equity ?? null
  if (isEquityObjective(settings.objective) && !equity) return { kind: 'noEquity' }
  try {
    // prepared in slices; a stop ends the preparing at its next pause
    const prepared = await runStepsInSlices(
      prepareOptimizationSteps(built.components, equity),
      workSlices(async () => {
        await yieldToUi()
        if (control.stopped()) throw new Error('the run was stopped')
      }),
    )
    const results = await searchWeights(
      prepared,
      {
        objective: settings.objective,
        weightGrid: WEIGHT_GRIDS[settings.weightMode],
        iterations: settings.iterations,
        minTrades: settings.minTrades,
        keepTop: keepTopOf(settings.topN),
      },
      steps.progress,
      control.stopped,
    )
    if (results.length === 0) return { kind: 'error', key: 'opt.errNoResult' }
    return { kind: 'done', results }
  } catch (e) {
    if (control.stopped()) return { kind: 'stopped' }
    return { kind: 'failed', text: errorText(e) }
  }
}
