// Which way the page reaches the host: the window's bridge when present, otherwise serve mode
// over loopback HTTP with the run's token.

export interface WindowBridge {
  postMessage(message: string): Promise<string>
}

const TOKEN_KEY = 'lrv.serve.token'

export function windowBridge(): WindowBridge | undefined {
  const w = globalThis as unknown as { webkit?: { messageHandlers?: { lrv?: WindowBridge } } }
  return w.webkit?.messageHandlers?.lrv
}

// the token this document started with: a page is loaded for one run
let started: { token: string | null } | null = null
let refusalShown: ((words: string) => void) | null = null

// Reads "#token=HEX" from the address, keeps it for this tab, and clears the fragment. A token of
// another run than the one this document started with (the printed address pasted into the open
// tab, which changes only the fragment) loads the page again for that run; a document that started
// without one shows the host's words, which load the page again themselves (main.ts).
export function serveToken(): string | null {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash)
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1])
    history.replaceState(null, '', location.pathname + location.search)
  }
  const token = sessionStorage.getItem(TOKEN_KEY)
  if (started === null) started = { token }
  else if (started.token !== null && token !== started.token) {
    location.reload()
    return null
  }
  return token
}

// Where the host's words go when it refuses this page's token: the page shows them in its place.
export function onRunRefused(show: (words: string) => void): void {
  refusalShown = show
}

export function runRefused(words: string): void {
  refusalShown?.(words)
}
