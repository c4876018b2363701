// The last fetched lists of cloud backtests and portfolios, with their copy in the database so
// that they show at once on the next start.
import { readonly, ref, type Ref } from 'vue'
import type { CloudCacheEntry, CloudListKind } from '../db/dbRecords'
import { errorText } from '../kit/errorText'
import type { ApiKeyStore } from './apiKey'
import { shownItems } from './cloudEndpoints'
import type { CloudGeneration } from './cloudGeneration'
import type { CloudBacktestSummary, CloudPortfolioSummary } from './cloudRecords'

export interface CloudCacheStore {
  getCloudCache(kind: CloudListKind): Promise<CloudCacheEntry | null>
  putCloudCache(kind: CloudListKind, items: unknown[], syncedAt: number): Promise<void>
  clearCloudCache(): Promise<void>
}

interface ListState<T> {
  kind: CloudListKind
  items: Ref<T[]>
  syncedAt: Ref<number | null>
  busy: Ref<boolean>
  error: Ref<string>
  fetch: () => Promise<unknown[]>
}

function listState<T>(kind: CloudListKind, fetch: () => Promise<unknown[]>): ListState<T> {
  return { kind, items: ref([]) as Ref<T[]>, syncedAt: ref(null), busy: ref(false), error: ref(''), fetch }
}

export interface CloudListDeps {
  keys: ApiKeyStore
  cache: CloudCacheStore
  generation: CloudGeneration
  listBacktests: () => Promise<unknown[]>
  listPortfolios: () => Promise<unknown[]>
  now: () => number
}

export function createCloudLists(deps: CloudListDeps) {
  const { keys, cache, generation } = deps
  const backtests = listState<CloudBacktestSummary>('backtests', deps.listBacktests)
  const portfolios = listState<CloudPortfolioSummary>('portfolios', deps.listPortfolios)
  let cacheLoaded = false
  generation.onRaise(() => {
    backtests.busy.value = false
    portfolios.busy.value = false
  })

  function show<T>(list: ListState<T>, items: readonly unknown[], syncedAt: number | null) {
    list.items.value = shownItems<T>(items)
    list.syncedAt.value = syncedAt
  }

  // Once per run of the page, also when the read fails; a database failure goes to the caller.
  async function loadCloudCache(): Promise<void> {
    if (cacheLoaded) return
    cacheLoaded = true
    const run = generation.current()
    const [b, p] = await Promise.all([cache.getCloudCache('backtests'), cache.getCloudCache('portfolios')])
    if (run !== generation.current()) return
    if (b) show(backtests, b.items, b.syncedAt)
    if (p) show(portfolios, p.items, p.syncedAt)
  }

  async function refresh<T>(list: ListState<T>, force: boolean): Promise<void> {
    const run = generation.current()
    if (!(await keys.hasApiKey())) return
    if (run !== generation.current() || list.busy.value || (!force && list.syncedAt.value !== null)) return
    list.busy.value = true
    list.error.value = ''
    try {
      const items = await list.fetch()
      if (run !== generation.current()) return
      const syncedAt = deps.now()
      show(list, items, syncedAt)
      // the copy keeps the items exactly as they came
      await cache.putCloudCache(list.kind, items, syncedAt)
    } catch (e) {
      if (run === generation.current()) list.error.value = errorText(e)
    } finally {
      if (run === generation.current()) list.busy.value = false
    }
  }

  function refreshCloudBacktests(force = false): Promise<void> {
    return refresh(backtests, force)
  }

  function refreshCloudPortfolios(force = false): Promise<void> {
    return refresh(portfolios, force)
  }

  async function refreshCloudLists(force = false): Promise<void> {
    await Promise.all([refreshCloudBacktests(force), refreshCloudPortfolios(force)])
  }


  async function clearCloudLists(): Promise<void> {
    generation.raise()
    for (const list of [backtests, portfolios] as ListState<unknown>[]) {
      show(list, [], null)
      list.error.value = ''
    }
    await cache.clearCloudCache()
  }

  return {
    cloudBacktests: readonly(backtests.items),
    cloudBacktestsSyncedAt: readonly(backtests.syncedAt),
    cloudBacktestsBusy: readonly(backtests.busy),
    cloudBacktestsError: readonly(backtests.error),
    cloudPortfolios: readonly(portfolios.items),
    cloudPortfoliosSyncedAt: readonly(portfolios.syncedAt),
    cloudPortfoliosBusy: readonly(portfolios.busy),
    cloudPortfoliosError: readonly(portfolios.error),
    loadCloudCache,
    refreshCloudBacktests,
    refreshCloudPortfolios,
    refreshCloudLists,
    clearCloudLists,
  }
}
