// The cloud ids being imported, one set per kind for the whole page: a second import of an id
// that is on its way is refused, and a portfolio import can wait for it instead.
import { reactive } from 'vue'

export type CloudImportKind = 'backtest' | 'portfolio'

export function createImportGuard() {
  const running = reactive({ backtest: new Set<number>(), portfolio: new Set<number>() })
  const outcomes = { backtest: new Map<number, Promise<unknown>>(), portfolio: new Map<number, Promise<unknown>>() }

  async function guarded<T>(kind: CloudImportKind, cloudId: number, work: () => Promise<T>): Promise<T> {
    const ids = running[kind]
    if (ids.has(cloudId)) throw new Error(`cloud ${kind} #${cloudId} is already being imported`)
    ids.add(cloudId)
    const outcome = work()
    outcomes[kind].set(cloudId, outcome)
    try {
      return await outcome
    } finally {
      ids.delete(cloudId)
      outcomes[kind].delete(cloudId)
    }
  }

  function isImporting(kind: CloudImportKind, cloudId: number): boolean {
    return running[kind].has(cloudId)
  }

  // The outcome of the import of this id under way, if one is.
  function importUnderWay(kind: CloudImportKind, cloudId: number): Promise<unknown> | undefined {
    return outcomes[kind].get(cloudId)
  }

  return { guarded, isImporting, importUnderWay }
}

export type ImportGuard = ReturnType<typeof createImportGuard>
