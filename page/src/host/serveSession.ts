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

// Reads "#token=HEX" from the address once, keeps it for this tab, and clears the fragment.
export function serveToken(): string | null {
  const match = /(?:^#|&)token=([0-9a-f]+)/.exec(location.hash)
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1])
    history.replaceState(null, '', location.pathname + location.search)
    return match[1]
  }
  return sessionStorage.getItem(TOKEN_KEY)
}
