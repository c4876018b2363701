// The bulk bar's move and delete of a list page's selection; the selection empties after either.
import type { Ref } from 'vue'
import { confirmDeletion as askConfirm } from '../kit/confirmDeletion'

export interface BulkStore {
  selection: Ref<number[]>
  // "" for the placeholder, "0" for no group, else a group id as text
  moveTarget: Ref<string>
  move: (ids: number[], groupId: number | null) => Promise<unknown>
  remove: (ids: number[]) => Promise<unknown>
  deleteQuestion: (count: number) => string
  changed: () => Promise<void>
}

export function useBulkActions(store: BulkStore) {
  async function moveSelection() {
    const target = store.moveTarget.value
    try {
      await store.move([...store.selection.value], target === '' || target === '0' ? null : Number(target))
    } catch {
      return
    }
    store.selection.value = []
    await store.changed()
  }

  async function deleteSelection() {
    const ids = [...store.selection.value]
    if (!(await askConfirm(store.deleteQuestion(ids.length)))) return
    try {
      await store.remove(ids)
    } catch {
      return
    }
    store.selection.value = []
    await store.changed()
  }

  return { moveSelection, deleteSelection }
}
