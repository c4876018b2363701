// The page's map of what the cache holds per instrument and kind, and its refreshes.
import { reactive, type Ref } from 'vue'
import { coverageKey } from './coverage'
import { dukaCoverage } from '../instruments/dukaCommands'
import type { DownloadKind, DukaCoverage } from '../instruments/dukaRecords'
import { feedSymbolName, instrumentsByGroup, type CatalogInstrument } from '../instruments/instrumentCatalog'
import { useAlive } from '../kit/viewAlive'

export function useCoverage(destDir: Readonly<Ref<string>>) {
  const coverageByKey = reactive(new Map<string, DukaCoverage>())
  const alive = useAlive()

  // A failed read keeps the entry there was.
  async function refreshCoverage(i: CatalogInstrument, kind: DownloadKind): Promise<void> {
    const dir = destDir.value
    if (!dir) return
    try {
      const answer = await dukaCoverage(feedSymbolName(i), dir, kind)
      if (alive()) coverageByKey.set(coverageKey(i.duka, kind), answer)
    } catch {
      // the previous entry stays
    }
  }

  // Both kinds of the instrument, started at once.
  function refreshInstrumentCoverage(i: CatalogInstrument): void {
    void refreshCoverage(i, 'ticks')
    void refreshCoverage(i, 'm1')
  }

  // Both kinds of every instrument, all started at once.
  function refreshAllCoverage(): void {
    if (!destDir.value) return
    for (const group of instrumentsByGroup()) {
      for (const i of group.items) refreshInstrumentCoverage(i)
    }
  }

  return { coverageByKey, refreshCoverage, refreshInstrumentCoverage, refreshAllCoverage }
}
