// One chain of write jobs: each starts when the one before it has finished, whatever its outcome.

export type QueueWrite = <T>(job: () => Promise<T>) => Promise<T>

export function createWriteQueue(): QueueWrite {
  let tail: Promise<void> = Promise.resolve()
  return <T>(job: () => Promise<T>): Promise<T> => {
    const run = tail.then(job)
    tail = run.then(
      () => undefined,
      () => undefined,
    )
    return run
  }
}
