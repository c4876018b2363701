// The frame's start steps, run one after another. A step with a failure text reports its failure
// and the steps after it still run, unless it is final; a step without one ends the sequence when it
// fails, silently, leaving the frame usable.
import { errorText } from './errorText'

export interface StartStep {
  run: () => Promise<unknown>
  // the status text shown when the step fails, given the failure's text
  failure?: (error: string) => string
  // a failure ends the sequence, after its text is shown
  final?: boolean
}

// Answers whether every step ran.
export async function runStartSequence(steps: readonly StartStep[], report: (message: string) => void): Promise<boolean> {
  for (const step of steps) {
    try {
      await step.run()
    } catch (error) {
      if (step.failure) report(step.failure(errorText(error)))
      if (!step.failure || step.final) return false
    }
  }
  return true
}
