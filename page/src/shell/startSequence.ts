// The frame's start steps, run one after another. A step with a failure text reports its failure
// and the steps after it still run, so one missing service does not leave the rest of the page
// unprepared; a step without one ends the sequence when it fails, showing nothing.
import { errorText } from './errorText'

export interface StartStep {
  run: () => Promise<unknown>
  // the status text shown when the step fails, given the failure's text
  failure?: (error: string) => string
}

export async function runStartSequence(steps: readonly StartStep[], report: (message: string) => void): Promise<void> {
  for (const step of steps) {
    try {
      await step.run()
    } catch (error) {
      if (!step.failure) return
      report(step.failure(errorText(error)))
    }
  }
}
