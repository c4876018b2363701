// Resolves on a zero-delay timer, after the page has had its turn: long work on the page thread
// awaits it between slices.
export function yieldToUi(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0))
}
