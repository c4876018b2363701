// A list page's groups: the dialog that creates or renames one, and the deletion behind its
// question, which leaves no menu of the page on the deleted group.
import { reactive, type Ref } from 'vue'
import type { GroupRow } from '../db/dbRecords'
import { confirmDeletion as askConfirm } from '../kit/confirmDeletion'

export interface GroupStore {
  create: (name: string) => Promise<unknown>
  rename: (id: number, name: string) => Promise<unknown>
  remove: (id: number) => Promise<unknown>
  deleteQuestion: (group: GroupRow) => string
  // the page's menus holding a group id as text
  menus: Ref<string>[]
  // after a change: the page lists again
  changed: () => Promise<void>
}

export function useListGroups(store: GroupStore) {
  const dialog = reactive({ open: false, id: null as number | null, name: '' })

  function openDialog(group: GroupRow | null) {
    dialog.id = group?.id ?? null
    dialog.name = group?.name ?? ''
    dialog.open = true
  }

  // A failed write keeps the dialog open.
  async function save(name: string) {
    try {
      if (dialog.id === null) await store.create(name)
      else await store.rename(dialog.id, name)
    } catch {
      return
    }
    dialog.open = false
    await store.changed()
  }

  async function remove(group: GroupRow) {
    if (!(await askConfirm(store.deleteQuestion(group)))) return
    try {
      await store.remove(group.id)
    } catch {
      return
    }
    // Menus left on the deleted group would hide its rows and move others to a group that is gone.
    for (const menu of store.menus) if (menu.value === String(group.id)) menu.value = ''
    await store.changed()
  }

  return { dialog, openDialog, save, remove }
}
