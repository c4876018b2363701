// The printable report's list of trades, built in slices behind the shown report over the plain
// records (nothing inside the rows is watched): its blocks as they come, the columns' widths, the
// share built so far and whether the list is whole. A new list starts a new build; the view's
// end stops it.
import { onBeforeUnmount, ref, shallowRef, toRaw, watch } from 'vue'
import type { Trade, TradeStats } from '../stats/records'
import type { PrintTradeCell } from './pdfTrades'
import { buildPrintTrades } from './printBuild'

// The list: the trades, their figures, whether rows name their symbol, the account's currency.
export function usePrintTrades(list: () => readonly [Trade[], TradeStats, boolean, (string | null)?]) {
  const blocks = shallowRef<PrintTradeCell[][][]>([])
  const widths = shallowRef<number[]>([])
  const built = ref(0)
  const complete = ref(false)
  let build = 0
  let open = true
  watch(
    list,
    ([trades, stats, withSymbol, currency]) => {
      const run = ++build
      blocks.value = []
      complete.value = false
      built.value = 0
      void buildPrintTrades(
        toRaw(trades),
        toRaw(stats),
        withSymbol,
        {
          alive: () => open && run === build,
          progress: (done, total) => (built.value = total > 0 ? done / total : 1),
          widths: (w) => (widths.value = w),
          blocks: (more) => (blocks.value = [...blocks.value, ...more]),
        },
        currency,
      ).then((whole) => {
        if (whole && run === build) complete.value = true
      })
    },
    { immediate: true },
  )
  onBeforeUnmount(() => (open = false))
  return { blocks, widths, built, complete }
}
