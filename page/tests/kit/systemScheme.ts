// A controllable "(prefers-color-scheme: dark)" for jsdom, which has no matchMedia of its own.
type Listener = (event: { matches: boolean }) => void

export interface SystemScheme {
  setDark(dark: boolean): void
}

export function installSystemScheme(dark: boolean): SystemScheme {
  let matches = dark
  const listeners: Listener[] = []
  window.matchMedia = ((query: string) => ({
    media: query,
    get matches() {
      return query === '(prefers-color-scheme: dark)' ? matches : false
    },
    addEventListener: (_: string, listener: Listener) => listeners.push(listener),
    removeEventListener: () => undefined,
  })) as unknown as typeof window.matchMedia
  return {
    setDark(next) {
      matches = next
      for (const listener of listeners) listener({ matches: next })
    },
  }
}
