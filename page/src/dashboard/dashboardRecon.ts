// A dashboard's latest equity reconstruction: its summary for the overview and, taken only under
// the default settings, the whole result, kept and written through `write` (a failed write is ignored).
import { shallowRef } from 'vue'
import { reconSummaryOf, type EquityResult, type ReconSummary } from '../charts/storedRecon'

export function useDashboardRecon(defaults: () => boolean, write: (text: string) => Promise<unknown>) {
  const summary = shallowRef<ReconSummary | null>(null)
  const full = shallowRef<EquityResult | null>(null)

  function show(next: ReconSummary | null) {
    summary.value = next
  }

  function store(result: EquityResult) {
    if (!defaults()) return
    full.value = result
    summary.value = reconSummaryOf(result)
    write(JSON.stringify(result)).catch(() => undefined)
  }

  return { summary, full, show, store }
}
