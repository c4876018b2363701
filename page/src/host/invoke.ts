// The one way from the page to the host: the window's bridge when present,
// otherwise serve mode over loopback HTTP with the run's token.

import atOnceCalls from './atOnceCalls.json'
import { createCallGate } from './callGate'
import { runRefused, serveToken, windowBridge } from './serveSession'

export { serveToken }

type Reply = { ok: true; value: unknown } | { ok: false; error: string }


// The calls the host answers at once, whatever waits (the command table's at-once marks; a native
// test compares the two), and the gate that the other serve-mode calls pass.
const AT_ONCE = new Set<string>(atOnceCalls)
const ORDINARY_IN_FLIGHT = 5
const serveGate = createCallGate(ORDINARY_IN_FLIGHT)


function settle<T>(reply: Reply): T {
  if (reply.ok) return reply.value as T
  throw reply.error
}

// Calls a command or host service; fails with the host's one-line error text (a string).
export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = windowBridge()
  if (bridge) {
    const text = await bridge.postMessage(JSON.stringify({ name, args }))
    return settle<T>(JSON.parse(text) as Reply)
  }
  const token = serveToken()
  if (!token) throw 'no connection to the host'
  const post = () => serveCall<T>(token, name, args)
  return AT_ONCE.has(name) ? post() : serveGate(post)
}

async function serveCall<T>(token: string, name: string, args: Record<string, unknown>): Promise<T> {
  let response: Response
  try {
    response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token },
      body: JSON.stringify(args),
    })
  } catch (e) {
    throw `no connection to the host: ${String(e)}`
  }
  if (!response.ok) throw await refusalText(response)
  return settle<T>((await response.json()) as Reply)
}

// The status, with the host's own words when it gave some. A refused token means the page belongs
// to another run: the page then shows the host's words (where to open the page) in its place.
async function refusalText(response: Response): Promise<string> {
  const words = response.status === 403 ? await response.text().catch(() => '') : ''
  const line = words.split('\n')[0].slice(0, 200)
  const text = `the host refused the call (${response.status})` + (line ? `: ${line}` : '')
  if (response.status === 403) runRefused(line || text)
  return text
}

let settingsSending = false
let settingsChanged = false

// The page's own entries of its local storage, as one object of texts.
function pageSettings(): Record<string, string> {
  const settings: Record<string, string> = {}
  try {
    const store = window.localStorage
    for (let i = 0; i < store.length; i++) {
      const name = store.key(i)
      const value = name?.startsWith('lrv.') ? store.getItem(name) : null
      if (name && value !== null) settings[name] = value
    }
  } catch {
    // A store that cannot be read has nothing to keep.
  }
  return settings
}

// Serve mode keeps the page's settings beside the program's home and brings them back when a
// later run listens on another port (keptSettings.ts). Called after each change; changes made
// while one is on its way are sent together once it is answered.
export function keepPageSettings(): void {
  if (windowBridge()) return
  settingsChanged = true
  if (settingsSending) return
  const token = serveToken()
  if (!token) return
  settingsSending = true
  void (async () => {
    while (settingsChanged) {
      settingsChanged = false
      try {
        await fetch('/page-settings', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Lrv-Token': token },
          body: JSON.stringify(pageSettings()),
        })
      } catch {
        // The host is gone: this run keeps the settings in the page's own storage only.
      }
    }
    settingsSending = false
  })()
}
