// The cloud ids being imported, one set per kind for the whole page: a second import of an id
// that is on its way is refused.
import { reactive } from 'vue'

export type CloudImportKind = 'backtest' | 'portfolio'

export function createImportGuard() {
  const running = reactive({ backtest: new Set<number>(), portfolio: new Set<number>() })

  async function guarded<T>(kind: CloudImportKind, cloudId: number, work: () => Promise<T>): Promise<T> {
    const ids = running[kind]
    if (ids.has(cloudId)) throw new Error(`cloud ${kind} #${cloudId} is already being imported`)
    ids.add(cloudId)
    try {
      return await work()
    } finally {
      ids.delete(cloudId)
    }
  }

  function isImporting(kind: CloudImportKind, cloudId: number): boolean {
    return running[kind].has(cloudId)
  }

  return { guarded, isImporting }
}

export type ImportGuard = ReturnType<typeof createImportGuard>
