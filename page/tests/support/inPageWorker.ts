// The page's worker in the test's own thread: the same tasks served over a message channel, so that
// every ask and answer goes through the structured clone and the hand-over of buffers as in a worker.
import { pageTasks } from '../../src/work/pageTasks'
import { serveWork } from '../../src/work/workServe'
import type { WorkPort, WorkTask } from '../../src/work/workProtocol'

export class InPageWorker implements WorkPort {
  private readonly port: MessagePort
  readonly worker: MessagePort

  constructor(_url?: unknown, _options?: unknown, tasks: Readonly<Record<string, WorkTask>> = pageTasks) {
    const channel = new MessageChannel()
    this.worker = channel.port1
    this.port = channel.port2
    serveWork(this.worker as unknown as WorkPort, tasks)
    this.worker.start()
    this.port.start()
  }

  postMessage(message: unknown, transfer: Transferable[]): void {
    this.port.postMessage(message, transfer)
  }

  addEventListener(type: string, listener: (event: MessageEvent) => void): void {
    if (type === 'message') this.port.addEventListener('message', listener)
  }

  close(): void {
    this.port.close()
    this.worker.close()
  }
}

// jsdom has no workers: the page's one worker is this one.
export function installInPageWorker(): void {
  if (typeof globalThis.Worker === 'undefined') (globalThis as { Worker?: unknown }).Worker = InPageWorker
}
