// Lists the side and bottom lists keep in local storage: selected ids, folded bucket keys. A stored
// text of another shape counts as the default.
import { getCurrentScope, onScopeDispose, ref, watch, type Ref } from 'vue'
import { readStored, writeStored } from '../kit/localStore'

function parsed(text: string | null): unknown {
  if (text === null) return null
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

// Whole positive ids, each once, in stored order.
export function idListOf(text: string | null): number[] {
  const value = parsed(text)
  if (!Array.isArray(value) || !value.every((v) => Number.isSafeInteger(v) && v > 0)) return []
  return [...new Set(value as number[])]
}

export function nameListOf(text: string | null): string[] {
  const value = parsed(text)
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) return []
  return [...new Set(value as string[])]
}

function storedList<T>(key: string, read: (text: string | null) => T[]): Ref<T[]> {
  const value = ref(read(readStored(key))) as Ref<T[]>
  watch(value, (next) => writeStored(key, JSON.stringify(next)), { flush: 'sync' })
  return value
}

// The keys under which the bottom lists keep their ticked backtests and portfolios.
export const BACKTEST_SELECTION_KEY = 'lrv.bt.selectedIds'
export const PORTFOLIO_SELECTION_KEY = 'lrv.pf.selectedIds'

// The id lists alive now, by key, so that a deletion reaches every list that shows the key.
const liveIdLists = new Map<string, Set<Ref<number[]>>>()

// Written as a whole at each change; replace the array, do not change it in place.
export function storedIdList(key: string): Ref<number[]> {
  const value = storedList(key, idListOf)
  const live = liveIdLists.get(key) ?? new Set()
  liveIdLists.set(key, live)
  live.add(value)
  if (getCurrentScope()) onScopeDispose(() => live.delete(value))
  return value
}

// Deleted rows leave the stored selection under `key` and every live list of it, so that a row
// stored later under a reused id does not come in ticked.
export function forgetStoredIds(key: string, deleted: readonly number[]): void {
  if (deleted.length === 0) return
  const gone = new Set(deleted)
  for (const list of liveIdLists.get(key) ?? []) {
    if (list.value.some((id) => gone.has(id))) list.value = list.value.filter((id) => !gone.has(id))
  }
  const stored = idListOf(readStored(key))
  const kept = stored.filter((id) => !gone.has(id))
  if (kept.length !== stored.length) writeStored(key, JSON.stringify(kept))
}

export function forgetDeletedBacktests(ids: readonly number[]): void {
  forgetStoredIds(BACKTEST_SELECTION_KEY, ids)
}

export function forgetDeletedPortfolios(ids: readonly number[]): void {
  forgetStoredIds(PORTFOLIO_SELECTION_KEY, ids)
}

export function storedNameList(key: string): Ref<string[]> {
  return storedList(key, nameListOf)
}

// The ids of `selected` still present; null when none had to go.
export function prunedIds(selected: readonly number[], present: Iterable<number>): number[] | null {
  const ids = new Set(present)
  const kept = selected.filter((id) => ids.has(id))
  return kept.length === selected.length ? null : kept
}
