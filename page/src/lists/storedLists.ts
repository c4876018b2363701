// Lists the side and bottom lists keep in local storage: selected ids, folded bucket keys. A stored
// text of another shape counts as the default.
import { ref, watch, type Ref } from 'vue'
import { readStored, writeStored } from '../shell/localStore'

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

// Written as a whole at each change; replace the array, do not change it in place.
export function storedIdList(key: string): Ref<number[]> {
  return storedList(key, idListOf)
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
