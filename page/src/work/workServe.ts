// The worker's end: runs the asks one at a time in the order they came, each after the messages
// before it have been read, so that an ask cancelled while it waited never runs and one cancelled
// while it ran sends nothing back.
import type { TaskContext, WorkAsk, WorkCancel, WorkPort, WorkTask } from './workProtocol'

type Task = (input: unknown, context: TaskContext) => ReturnType<WorkTask>

const turn = () => new Promise<void>((resolve) => setTimeout(resolve, 0))

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error)
}

export function serveWork(port: WorkPort, tasks: Readonly<Record<string, WorkTask>>): void {
  // the asks come and not yet answered, and those of them cancelled
  const open = new Set<number>()
  const cancelled = new Set<number>()
  let queue = Promise.resolve()

  async function run(ask: WorkAsk): Promise<void> {
    await turn()
    if (cancelled.has(ask.id)) return
    const context: TaskContext = {
      progress: (share) => port.postMessage({ id: ask.id, progress: share }, []),
      cancelled: () => cancelled.has(ask.id),
    }
    try {
      const task = tasks[ask.task] as Task | undefined
      if (!task) throw new Error(`the worker has no task ${ask.task}`)
      const answer = await task(ask.input, context)
      if (!cancelled.has(ask.id)) port.postMessage({ id: ask.id, done: answer.value }, answer.transfer)
    } catch (error) {
      if (!cancelled.has(ask.id)) port.postMessage({ id: ask.id, failed: errorText(error) }, [])
    }
  }

  port.addEventListener('message', (event: MessageEvent) => {
    const message = event.data as WorkAsk | WorkCancel
    if ('cancel' in message) {
      if (open.has(message.id)) cancelled.add(message.id)
      return
    }
    open.add(message.id)
    queue = queue
      .then(() => run(message))
      .finally(() => {
        open.delete(message.id)
        cancelled.delete(message.id)
      })
  })
}
