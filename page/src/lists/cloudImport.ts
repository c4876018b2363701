// One import from the cloud at a time per page; an id that an earlier copy of the page is still
// importing (the cloud client's shared set) is refused too.
import { ref } from 'vue'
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

  return { importId, importing, run }
}
