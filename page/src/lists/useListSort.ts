// A list page's sort: by a header click or by the sort menu.
import { ref } from 'vue'
import { menuSortDir, nextSort, type ListSortKey, type SortDir } from '../stats/listSort'

export function useListSort(initial: ListSortKey) {
  const sortKey = ref<ListSortKey>(initial)
  const sortDir = ref<SortDir>('desc')

  function byHeader(key: ListSortKey) {
    ;[sortKey.value, sortDir.value] = nextSort(sortKey.value, sortDir.value, key)
  }

  function fromMenu(key: ListSortKey) {
    sortKey.value = key
    sortDir.value = menuSortDir(key)
  }

  return { sortKey, sortDir, byHeader, fromMenu }
}
