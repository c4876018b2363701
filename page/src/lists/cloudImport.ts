// One import from the cloud at a time per page; an id that an earlier copy of the page is still
// importing (the cloud client's shared set) is refused too.
import { ref, watch } from 'vue'
import type { CloudImportKind } from '../cloud/importGuard'

export function createCloudImport(kind: CloudImportKind, isRunning: (kind: CloudImportKind, id: number) => boolean) {
  const importId = ref<number | null>(null)

  function importing(cloudId: number): boolean {
    return importId.value === cloudId || isRunning(kind, cloudId)
  }

  // false when the import was refused
  async function run(cloudId: number, work: () => Promise<void>): Promise<boolean> {
    if (importId.value !== null || isRunning(kind, cloudId)) return false
    importId.value = cloudId
    try {
      await work()
    } finally {
      importId.value = null
    }
    return true
  }

  // An import of an earlier copy of the page that ends while this copy shows one of `ids`: the
  // page lists again, so that the imported item leaves the cloud block.
  function refreshAfterEarlier(ids: () => readonly number[], refresh: () => Promise<void>) {
    watch(
      () => ids().filter((id) => id !== importId.value && isRunning(kind, id)).length,
      (now, before) => {
        if (now < before) void refresh()
      },
    )
  }

  return { importId, importing, run, refreshAfterEarlier }
}
