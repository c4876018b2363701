// The page's side of data kept by the worker: one number for each set of inputs, the data sent
// with the asks until one is answered, and again when the worker no longer holds it.
import type { WorkClient } from './workClient'
import { DATA_GONE } from './workProtocol'

let next = 0

// An ask that refers to its data by number; `columns` carries the data when it is sent.
export interface DataAsk<I> {
  task: string
  input: (data: number) => Record<string, unknown>
  columns: (inputs: I) => { columns: unknown; transfer: Transferable[] }
}

// `same` tells whether two inputs are one set of data.
export function sentData<I>(same: (a: I, b: I) => boolean) {
  let last: { inputs: I; data: number; sent: boolean } | null = null
  return async <R>(work: WorkClient, inputs: I, ask: DataAsk<I>, signal?: AbortSignal): Promise<R> => {
    if (!last || !same(last.inputs, inputs)) last = { inputs, data: ++next, sent: false }
    const mine = last
    const once = (withData: boolean) => {
      const input = ask.input(mine.data)
      if (!withData) return work.ask<R>(ask.task, input, { signal })
      const sent = ask.columns(inputs)
      return work.ask<R>(ask.task, { ...input, columns: sent.columns }, { signal, transfer: sent.transfer })
    }
    let answer: R
    try {
      answer = await once(!mine.sent)
    } catch (error) {
      if (error !== DATA_GONE) throw error
      answer = await once(true)
    }
    mine.sent = true
    return answer
  }
}
