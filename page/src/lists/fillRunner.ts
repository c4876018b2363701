// A background walk that runs one at a time: asking while it runs makes one more walk after it, so
// rows listed meanwhile are not left waiting for the next list.
export function createFillRunner(walk: () => Promise<void>): () => Promise<void> {
  let running = false
  let again = false
  return async () => {
    if (running) {
      again = true
      return
    }
    running = true
    try {
      do {
        again = false
        await walk()
      } while (again)
    } finally {
      running = false
    }
  }
}
