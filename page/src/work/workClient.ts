// The page's end of its worker: asks that answer as promises, progress on the way, and a cancel
// through an abort signal (a newer ask of a view, or the view's end).
import type { WorkPort, WorkToPage } from './workProtocol'

export interface AskOptions {
  transfer?: Transferable[]
  progress?: (share: number) => void
  signal?: AbortSignal
}

export interface WorkClient {
  ask<R>(task: string, input: unknown, options?: AskOptions): Promise<R>
  // every ask on its way fails with the text (the worker could not start or broke down)
  fail(text: string): void
}

// An ask's end when it was cancelled: no answer comes for it.
export class WorkCancelled extends Error {
  constructor() {
    super('cancelled')
  }
}

interface Pending {
  resolve(value: unknown): void
  reject(error: unknown): void
  progress?: (share: number) => void
}

export function createWorkClient(port: WorkPort): WorkClient {
  const pending = new Map<number, Pending>()
  let next = 0
  port.addEventListener('message', (event: MessageEvent) => {
    const message = event.data as WorkToPage
    const ask = pending.get(message.id)
    if (!ask) return
    if ('progress' in message) return ask.progress?.(message.progress)
    pending.delete(message.id)
    if ('done' in message) ask.resolve(message.done)
    else ask.reject(message.failed)
  })
  return {
    ask<R>(task: string, input: unknown, options: AskOptions = {}): Promise<R> {
      const { signal } = options
      if (signal?.aborted) return Promise.reject(new WorkCancelled())
      const id = ++next
      return new Promise<R>((resolve, reject) => {
        pending.set(id, { resolve: resolve as (value: unknown) => void, reject, progress: options.progress })
        signal?.addEventListener('abort', () => {
          if (!pending.delete(id)) return
          port.postMessage({ id, cancel: true }, [])
          reject(new WorkCancelled())
        })
        port.postMessage({ id, task, input }, options.transfer ?? [])
      })
    },
    fail(text) {
      const failed = [...pending.values()]
      pending.clear()
      for (const ask of failed) ask.reject(text)
    },
  }
}

let shared: WorkClient | null = null

// The page's one worker, a script of the page's own, started at the first ask.
export function pageWork(): WorkClient {
  if (shared) return shared
  const worker = new Worker(new URL('./pageWorker.ts', import.meta.url), { type: 'module' })
  const client = createWorkClient(worker)
  worker.addEventListener('error', (event) => client.fail(event.message || 'the page\'s worker did not start'))
  shared = client
  return client
}
