// Serve mode keeps the page's settings beside the program's home and hands them back, to a call
// with the run's token only, when this run listens on another port (another origin, another local
// storage). They are taken here before any setting is read: the modules that read settings import
// this one, so they run once the answer is in. A page without this run's token gets the host's
// own words instead, which the entry shows in place of the page.
import { serveToken, windowBridge } from './serveSession'

const KEPT_PATH = '/page-settings/kept'
const PREFIX = 'lrv.'

function settingsObject(value: unknown): Record<string, string> | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null
  const entries = Object.entries(value as Record<string, unknown>)
  return entries.every(([name, text]) => name.startsWith(PREFIX) && typeof text === 'string')
    ? (value as Record<string, string>)
    : null
}

// The local storage holds exactly the kept "lrv." entries; entries of other names stay.
export function applyKeptSettings(store: Storage, kept: Record<string, string>): void {
  for (let i = store.length - 1; i >= 0; i--) {
    const name = store.key(i)
    if (name?.startsWith(PREFIX) && !Object.hasOwn(kept, name)) store.removeItem(name)
  }
  for (const [name, text] of Object.entries(kept)) store.setItem(name, text)
}

// Answers the host's words when it refused the page's token, else null. A host that cannot be
// reached is no refusal: the page's calls then say so themselves.
export async function takeKeptSettings(): Promise<string | null> {
  // the program's window keeps its storage itself; a runtime without a page has none
  if (windowBridge() || typeof window === 'undefined') return null
  const token = serveToken()
  let response: Response
  try {
    response = await fetch(KEPT_PATH, { method: 'POST', headers: token ? { 'X-Lrv-Token': token } : {} })
  } catch {
    return null
  }
  if (response.status === 403) return (await response.text().catch(() => '')) || `the host refused the call (403)`
  if (!response.ok) return null
  try {
    const reply = (await response.json()) as { ok: boolean; value?: unknown }
    const kept = reply.ok ? settingsObject(reply.value) : null
    if (kept) applyKeptSettings(window.localStorage, kept)
  } catch {
    // An answer that cannot be read, or a store that cannot be written, brings nothing back.
  }
  return null
}

export const startRefusal: string | null = await takeKeptSettings()
