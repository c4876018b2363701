// The user's API key: kept only in the system's credential store, with a copy in memory for the
// frequent reads. A store that cannot be read counts as no key; there is no other storage.
import { readonly, ref } from 'vue'

export interface CredentialStore {
  read(): Promise<string | null>
  // `value` is never empty
  store(value: string): Promise<unknown>
  remove(): Promise<unknown>
}

export function createApiKeyStore(credentials: CredentialStore) {
  // the stored key as last read or written; null until a read has answered
  let copy: string | null = null
  const stored = ref(false)

  function keep(key: string) {
    copy = key
    stored.value = key !== ''
  }

  // The stored key, or "" when none is stored or the store cannot be read.
  async function getApiKey(): Promise<string> {
    if (copy !== null) return copy
    let value: unknown
    try {
      value = await credentials.read()
    } catch {
      return ''
    }
    if (copy === null) keep(typeof value === 'string' ? value.trim() : '')
    return copy ?? ''
  }

  // Stores the trimmed key, or removes the stored one when that is empty. Fails with the store's
  // own text (which never holds the key) and then leaves the copy as it was.
  async function setApiKey(key: string): Promise<void> {
    const trimmed = key.trim()
    if (trimmed) await credentials.store(trimmed)
    else await credentials.remove()
    keep(trimmed)
  }

  async function hasApiKey(): Promise<boolean> {
    return (await getApiKey()) !== ''
  }

  // Whether a key is stored, as far as the page knows, for views that redraw on it.
  return { getApiKey, setApiKey, hasApiKey, keyStored: readonly(stored) }
}

export type ApiKeyStore = ReturnType<typeof createApiKeyStore>
