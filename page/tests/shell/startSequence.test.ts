import { describe, expect, it } from 'vitest'
import { runStartSequence, type StartStep } from '../../src/shell/startSequence'

describe('runStartSequence', () => {
  it('reports a failed step with a failure text and goes on; a step without one ends the sequence', async () => {
    const ran: string[] = []
    const step = (name: string, fails: boolean, failure?: (e: string) => string): StartStep => ({
      run: async () => {
        ran.push(name)
        if (fails) throw `${name} broke`
      },
      failure,
    })
    const reports: string[] = []
    await runStartSequence(
      [step('a', true, (e) => `shown: ${e}`), step('b', false), step('c', true), step('d', false)],
      (m) => reports.push(m),
    )
    expect(ran).toEqual(['a', 'b', 'c'])
    expect(reports).toEqual(['shown: a broke'])
  })
})
