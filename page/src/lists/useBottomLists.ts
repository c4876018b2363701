// The bottom panel's lists: backtests with their figures (missing ones computed in the background),
// portfolios with their items, both group lists, and the two stored selections. A selection is
// pruned only after a load that succeeded; only the newest of overlapping loads sets a list.
import { onBeforeUnmount, onMounted, shallowRef, triggerRef } from 'vue'
import type { GroupRow, PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import { reportDb } from '../db/reportDb'
import { errorText } from '../kit/errorText'
import type { ListStats } from '../stats/records'
import { createFillRunner } from './fillRunner'
import { fillReportListStats } from './reportFill'
import { storedFigures } from './storedFigures'
import { BACKTEST_SELECTION_KEY, PORTFOLIO_SELECTION_KEY, prunedIds, storedIdList } from './storedLists'

export function useBottomLists(sourceFilter: () => string | undefined) {
  const backtests = shallowRef<ReportListRow[]>([])
  const backtestStats = shallowRef(new Map<number, ListStats>())
  const reportGroups = shallowRef<GroupRow[]>([])
  const portfolios = shallowRef<PortfolioListRow[]>([])
  const items = shallowRef<PortfolioItemRow[]>([])
  const portfolioGroups = shallowRef<GroupRow[]>([])
  const portfolioStats = shallowRef(new Map<number, ListStats>())
  // false until the first load of each list has ended, so that no count shows before it is known
  const backtestsLoaded = shallowRef(false)
  const portfoliosLoaded = shallowRef(false)
  // the last read's failure, '' once a read succeeds: a list that could not be read is no empty list
  const backtestsError = shallowRef('')
  const portfoliosError = shallowRef('')
  const backtestSelection = storedIdList(BACKTEST_SELECTION_KEY)
  const portfolioSelection = storedIdList(PORTFOLIO_SELECTION_KEY)
  let alive = true
  const loads = { groups: 0, portfolios: 0, backtests: 0 }

  async function loadReportGroups() {
    const load = ++loads.groups
    let rows: GroupRow[] = []
    try {
      rows = await reportDb.listReportGroups()
    } catch {
      // an empty list
    }
    if (alive && load === loads.groups) reportGroups.value = rows
  }

  // On failure the list is empty and says why; items and groups keep what they had, the selection stays.
  async function loadPortfolios() {
    const load = ++loads.portfolios
    let rows: PortfolioListRow[]
    let listed: PortfolioItemRow[]
    let groups: GroupRow[]
    try {
      rows = await reportDb.listPortfolios()
      listed = await reportDb.listPortfolioItems()
      groups = await reportDb.listPortfolioGroups()
    } catch (error) {
      if (alive && load === loads.portfolios) {
        portfolios.value = []
        portfoliosError.value = errorText(error)
        portfoliosLoaded.value = true
      }
      return
    }
    if (!alive || load !== loads.portfolios) return
    portfolios.value = rows
    portfoliosError.value = ''
    portfoliosLoaded.value = true
    items.value = listed
    portfolioGroups.value = groups
    portfolioStats.value = storedFigures(rows)
    const kept = prunedIds(portfolioSelection.value, rows.map((p) => p.id))
    if (kept) portfolioSelection.value = kept
  }

  async function loadBacktests() {
    const load = ++loads.backtests
    let rows: ReportListRow[]
    try {
      rows = await reportDb.listReports()
    } catch (error) {
      if (alive && load === loads.backtests) {
        backtests.value = []
        backtestsError.value = errorText(error)
        backtestsLoaded.value = true
      }
      return
    }
    if (!alive || load !== loads.backtests) return
    const source = sourceFilter()
    backtests.value = source ? rows.filter((r) => r.source === source) : rows
    backtestsError.value = ''
    backtestsLoaded.value = true
    backtestStats.value = storedFigures(backtests.value)
    const kept = prunedIds(backtestSelection.value, backtests.value.map((r) => r.id))
    if (kept) backtestSelection.value = kept
    void fill()
  }

  // A few backtests at a time, stored as they go; a backtest that fails waits for a later fill. The
  // figures go into the shown map in place, and the panel is told once per batch.
  const fill = createFillRunner(() => {
    const figures = backtestStats.value
    const current = () => alive && backtestStats.value === figures
    return fillReportListStats(
      backtests.value,
      {
        has: (id) => figures.has(id),
        set: (id, listStats) => figures.set(id, listStats),
        shown: () => triggerRef(backtestStats),
      },
      reportDb,
      current,
    )
  })

  function reportsChanged() {
    void loadReportGroups()
    void loadBacktests()
  }

  function portfoliosChanged() {
    void loadPortfolios()
  }

  onMounted(() => {
    window.addEventListener('lrv-reports-changed', reportsChanged)
    window.addEventListener('lrv-portfolios-changed', portfoliosChanged)
    void loadReportGroups()
    void loadPortfolios()
    void loadBacktests()
  })

  onBeforeUnmount(() => {
    alive = false
    window.removeEventListener('lrv-reports-changed', reportsChanged)
    window.removeEventListener('lrv-portfolios-changed', portfoliosChanged)
  })

  return {
    backtests,
    backtestStats,
    reportGroups,
    portfolios,
    items,
    portfolioGroups,
    portfolioStats,
    backtestsLoaded,
    portfoliosLoaded,
    backtestsError,
    portfoliosError,
    backtestSelection,
    portfolioSelection,
    loadReportGroups,
    loadPortfolios,
    loadBacktests,
  }
}
