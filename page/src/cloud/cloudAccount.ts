// The connected account: checking a key, connecting and disconnecting.
import { computed, readonly, ref } from 'vue'
import { errorText } from '../kit/errorText'
import type { ApiKeyStore } from './apiKey'
import { CloudError, type CloudErrorState } from './cloudError'
import type { CloudGeneration } from './cloudGeneration'
import type { CloudAccountInfo } from './cloudRecords'

export interface CloudAccountDeps {
  keys: ApiKeyStore
  generation: CloudGeneration
  getAccountInfo: () => Promise<CloudAccountInfo>
  clearCloudLists: () => Promise<void>
  refreshCloudLists: (force?: boolean) => Promise<void>
}

function errorState(e: unknown): CloudErrorState {
  if (e instanceof CloudError) return { kind: e.kind, status: e.status, detail: e.message }
  return { kind: 'server', detail: errorText(e) }
}

export function createCloudAccount(deps: CloudAccountDeps) {
  const { keys, generation } = deps
  const currentAccount = ref<CloudAccountInfo | null>(null)
  const accountError = ref<CloudErrorState | null>(null)
  // account fetches in flight under the current generation
  const inFlight = ref(0)
  const accountBusy = computed(() => inFlight.value > 0)
  const isCloudConnected = computed(() => currentAccount.value !== null)
  generation.onRaise(() => {
    inFlight.value = 0
  })

  // The key is set and the generation raised only when the store took it.
  async function setApiKey(key: string): Promise<void> {
    await keys.setApiKey(key)
    generation.raise()
  }

  // Whether an account is held afterwards. An answer that comes under another generation
  // changes nothing and counts as no account.
  async function refreshAccount(): Promise<boolean> {
    const run = generation.current()
    if (!(await keys.hasApiKey())) {
      if (run !== generation.current()) return false
      currentAccount.value = null
      return false
    }
    if (run !== generation.current()) return false
    inFlight.value += 1
    accountError.value = null
    try {
      const info = await deps.getAccountInfo()
      if (run !== generation.current()) return false
      currentAccount.value = info
      return true
    } catch (e) {
      if (run !== generation.current()) return false
      accountError.value = errorState(e)
      if (e instanceof CloudError && e.kind === 'unauthorized') currentAccount.value = null
      return isCloudConnected.value
    } finally {
      if (run === generation.current()) inFlight.value -= 1
    }
  }

  // Stores the key and checks it; a key the store could not take is a failure with its text.
  async function connectAccount(key: string): Promise<boolean> {
    try {
      const changed = key.trim() !== (await keys.getApiKey())
      await setApiKey(key)
      if (changed) await deps.clearCloudLists()
    } catch (e) {
      accountError.value = errorState(e)
      return false
    }
    const ok = await refreshAccount()
    if (ok) void deps.refreshCloudLists(false)
    return ok
  }

  // Forgets the key, the account and the lists. When the store cannot remove the key nothing
  // else is forgotten and the store's text becomes the account error.
  async function disconnectAccount(): Promise<boolean> {
    try {
      await setApiKey('')
    } catch (e) {
      accountError.value = errorState(e)
      return false
    }
    currentAccount.value = null
    accountError.value = null
    deps.clearCloudLists().catch(() => undefined)
    return true
  }

  // At start: with a stored key, check the account and fetch the lists never fetched.
  async function resumeAccount(): Promise<void> {
    if (!(await keys.hasApiKey())) return
    if (await refreshAccount()) await deps.refreshCloudLists(false)
  }

  return {
    currentAccount: readonly(currentAccount),
    accountBusy,
    accountError: readonly(accountError),
    isCloudConnected,
    setApiKey,
    refreshAccount,
    connectAccount,
    disconnectAccount,
    resumeAccount,
  }
}
