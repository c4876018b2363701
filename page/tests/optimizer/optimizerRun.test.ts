import { describe, expect, it } from 'vitest'
import type { BuiltComponents } from '../../src/optimizer/componentBuild'
import type { EquityOutcome } from '../../src/optimizer/componentEquity'
import type { OptimizerComponent } from '../../src/optimizer/optimizerRecords'
import { createRunControl, fieldNumber, runOptimizer, type RunSettings, type RunSteps } from '../../src/optimizer/optimizerRun'
import { singleTradeComponents, threeComponents, threeEquity } from './optimizerFixtures'

function settings(fields: Partial<RunSettings> = {}): RunSettings {
  return { objective: 'maxProfit', weightMode: 'subset', iterations: 4000, minTrades: 0, topN: 'all', ...fields }
}

function built(components: OptimizerComponent[]): BuiltComponents {
  return { components, sources: components.map((_, i) => ({ reportId: i + 1 })) }
}

function steps(components: OptimizerComponent[], equity: () => Promise<EquityOutcome>) {
  const seen: string[] = []
  const outcomes: (EquityOutcome | null)[] = []
  const recorded: RunSteps = {
    build: async () => built(components),
    fetchEquity: equity,
    started: () => seen.push('started'),
    equity: (outcome) => outcomes.push(outcome),
    progress: () => undefined,
  }
  return { recorded, seen, outcomes }
}

const noEquity = async (): Promise<EquityOutcome> => ({ equity: null, available: false, missing: ['EURUSD'] })

describe('runOptimizer', () => {
  it.each([
    [1, 'opt.errMinComponents'],
    [31, 'opt.errMaxComponents'],
  ])('%d components end with %s before anything starts', async (n, key) => {
    const s = steps(singleTradeComponents(Array.from({ length: n }, () => 10)), noEquity)
    expect(await runOptimizer(settings(), s.recorded, createRunControl())).toEqual({ kind: 'error', key })
    expect(s.seen).toEqual([])
  })

  it('30 components run', async () => {
    const s = steps(singleTradeComponents(Array.from({ length: 30 }, (_, i) => i + 1)), noEquity)
    const end = await runOptimizer(settings({ iterations: 200, topN: '1' }), s.recorded, createRunControl())
    expect(end.kind).toBe('done')
    expect(s.seen).toEqual(['started'])
  })

  it('a failed build shows its own text', async () => {
    const s = steps(threeComponents, noEquity)
    s.recorded.build = async () => {
      throw new Error('no such table: deals')
    }
    expect(await runOptimizer(settings(), s.recorded, createRunControl())).toEqual({ kind: 'failed', text: 'no such table: deals' })
  })

  it('an equity objective without equity ends with the missing history; other objectives run on', async () => {
    const s = steps(threeComponents, noEquity)
    expect(await runOptimizer(settings({ objective: 'maxRetEqDd' }), s.recorded, createRunControl())).toEqual({ kind: 'noEquity' })
    expect(s.outcomes).toEqual([{ equity: null, available: false, missing: ['EURUSD'] }])
    const end = await runOptimizer(settings(), s.recorded, createRunControl())
    expect(end.kind === 'done' && end.results.every((r) => r.metrics.eqDd === null)).toBe(true)
  })

  it('a failing equity request counts as no equity', async () => {
    const s = steps(threeComponents, async () => {
      throw 'no trades'
    })
    expect(await runOptimizer(settings({ objective: 'minEqDd' }), s.recorded, createRunControl())).toEqual({ kind: 'noEquity' })
    expect(s.outcomes).toEqual([null])
  })

  it('equity reaches the search', async () => {
    const s = steps(threeComponents, async () => ({ equity: threeEquity, available: true, missing: [] }))
    const end = await runOptimizer(settings({ objective: 'maxRetEqDd' }), s.recorded, createRunControl())
    expect(end.kind).toBe('done')
    if (end.kind === 'done') expect(end.results).toHaveLength(7)
    if (end.kind === 'done') expect(end.results.every((r) => r.metrics.eqDd !== null)).toBe(true)
  })

  it('no vector passing the minimum trades ends with no result', async () => {
    const s = steps(threeComponents, noEquity)
    expect(await runOptimizer(settings({ minTrades: 1000 }), s.recorded, createRunControl())).toEqual({ kind: 'error', key: 'opt.errNoResult' })
  })

  it('a stop during the equity wait ends the run at once; the late answer goes nowhere', async () => {
    let answer: (outcome: EquityOutcome) => void = () => undefined
    const s = steps(threeComponents, () => new Promise<EquityOutcome>((resolve) => (answer = resolve)))
    const control = createRunControl()
    const ended = runOptimizer(settings(), s.recorded, control)
    await Promise.resolve()
    control.stop()
    expect(await ended).toEqual({ kind: 'stopped' })
    answer({ equity: threeEquity, available: true, missing: [] })
    await new Promise((r) => setTimeout(r, 0))
    expect(s.outcomes).toEqual([])
  })

  it('a stop during the search returns what was found', async () => {
    const s = steps(singleTradeComponents(Array.from({ length: 20 }, (_, i) => i + 1)), noEquity)
    const control = createRunControl()
    let reports = 0
    s.recorded.progress = (_, total) => {
      if (total > 0 && ++reports === 1) control.stop()
    }
    const end = await runOptimizer(settings({ weightMode: 'grid', iterations: 1e9 }), s.recorded, control)
    expect(end.kind).toBe('done')
    if (end.kind === 'done') expect(end.results.length).toBeGreaterThan(0)
  })
})

describe('fieldNumber', () => {
  it.each([
    [4000, 4000],
    ['', 30],
    [null, 30],
    ['12', 12],
    [Number.NaN, 30],
  ])('%o reads %d', (value, n) => {
    expect(fieldNumber(value, 30)).toBe(n)
  })
})
