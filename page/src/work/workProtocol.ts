// The messages between the page and its worker: an ask, its cancel, and the worker's progress,
// answer or failure for it. Large values travel as typed arrays handed over, not copied.

export interface WorkAsk {
  id: number
  task: string
  input: unknown
}

export interface WorkCancel {
  id: number
  cancel: true
}

export type WorkToPage = { id: number; progress: number } | { id: number; done: unknown } | { id: number; failed: string }

// Either end of the channel: the worker seen from the page, the worker's own scope, or a port.
export interface WorkPort {
  postMessage(message: unknown, transfer: Transferable[]): void
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void
}

// A value with the buffers that go over with it.
export interface Handed<R> {
  value: R
  transfer: Transferable[]
}

export interface TaskContext {
  progress(share: number): void
  cancelled(): boolean
}

export type WorkTask = (input: never, context: TaskContext) => Handed<unknown> | Promise<Handed<unknown>>

// A task's failure when the data it refers to is no longer kept: the page sends it again.
export const DATA_GONE = 'the worker no longer holds the data'
