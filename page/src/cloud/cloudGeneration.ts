// Answers belong to the key they were fetched with. Setting the key, clearing the lists and
// disconnecting raise the generation; a fetch that ends under another generation changes nothing,
// and what was busy under the old one is no longer busy.
export interface CloudGeneration {
  current(): number
  raise(): void
  // `reset` runs at every raise: it ends the busy state of the old generation
  onRaise(reset: () => void): void
}

export function createGeneration(): CloudGeneration {
  let value = 0
  const resets: (() => void)[] = []
  return {
    current: () => value,
    raise() {
      value += 1
      for (const reset of resets) reset()
    },
    onRaise(reset) {
      resets.push(reset)
    },
  }
}
