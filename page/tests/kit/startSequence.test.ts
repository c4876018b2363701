import { describe, expect, it } from 'vitest'
import { runStartSequence, type StartStep } from '../../src/kit/startSequence'

function step(name: string, ran: string[], fails: boolean, failure?: (e: string) => string, final?: boolean): StartStep {
  return {
    run: async () => {
      ran.push(name)
      if (fails) throw `${name} broke`
    },
    failure,
    final,
  }
}

describe('runStartSequence', () => {
  it('reports a failed step that has a failure text and goes on', async () => {
    const ran: string[] = []
    const shown: string[] = []
    const done = await runStartSequence(
      [step('a', ran, true, (e) => `A: ${e}`), step('b', ran, false)],
      (m) => shown.push(m),
    )
    expect([done, ran, shown]).toEqual([true, ['a', 'b'], ['A: a broke']])
  })

  it('ends silently at a failed step without a failure text', async () => {
    const ran: string[] = []
    const shown: string[] = []
    const done = await runStartSequence([step('a', ran, false), step('b', ran, true), step('c', ran, false)], (m) => shown.push(m))
    expect([done, ran, shown]).toEqual([false, ['a', 'b'], []])
  })

  it("shows a final step's failure and ends there", async () => {
    const ran: string[] = []
    const shown: string[] = []
    const done = await runStartSequence(
      [step('a', ran, true, (e) => `A: ${e}`, true), step('b', ran, false)],
      (m) => shown.push(m),
    )
    expect([done, ran, shown]).toEqual([false, ['a'], ['A: a broke']])
  })
})
