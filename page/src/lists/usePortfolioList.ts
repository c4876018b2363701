// The portfolio list page's lists, read afresh at mount and at each refresh, and the background
// fill of the portfolios' figures. Only the newest refresh sets the lists; a fill of older lists
// stores nothing more.
import { onBeforeUnmount, onMounted, reactive, ref, shallowRef } from 'vue'
import type { GroupRow, PortfolioItemRow, PortfolioListRow, ReportListRow } from '../db/dbRecords'
import { reportDb } from '../db/reportDb'
import type { ListStats } from '../stats/records'
import { createFillRunner } from './fillRunner'
import { fillPortfolioListStats } from './portfolioFill'
import { storedFigures } from './storedFigures'

export function usePortfolioList() {
  const portfolios = shallowRef<PortfolioListRow[]>([])
  const items = shallowRef<PortfolioItemRow[]>([])
  const reports = shallowRef<ReportListRow[]>([])
  const groups = shallowRef<GroupRow[]>([])
  const reportStats = shallowRef(new Map<number, ListStats>())
  const portfolioStats = reactive(new Map<number, ListStats>())
  // false until the first lists have come: the page shows its loading mark, not its empty one
  const loaded = ref(false)
  let alive = true
  let generation = 0

  const fill = createFillRunner(() => {
    const walked = generation
    return fillPortfolioListStats(
      portfolios.value,
      items.value,
      reports.value,
      portfolioStats,
      reportDb,
      () => alive && walked === generation,
    )
  })

  // Resolves once the lists are shown, without waiting for the fill. A failed read keeps what is shown.
  async function refresh(): Promise<void> {
    const load = ++generation
    let listed: PortfolioListRow[]
    let listedItems: PortfolioItemRow[]
    let listedReports: ReportListRow[]
    let listedGroups: GroupRow[]
    try {
      listed = await reportDb.listPortfolios()
      listedItems = await reportDb.listPortfolioItems()
      listedReports = await reportDb.listReports()
      listedGroups = await reportDb.listPortfolioGroups()
    } catch {
      return
    }
    if (!alive || load !== generation) return
    portfolios.value = listed
    items.value = listedItems
    reports.value = listedReports
    groups.value = listedGroups
    reportStats.value = storedFigures(listedReports)
    portfolioStats.clear()
    for (const [id, figures] of storedFigures(listed)) portfolioStats.set(id, figures)
    loaded.value = true
    void fill()
  }

  onMounted(() => void refresh())
  onBeforeUnmount(() => (alive = false))

  return { portfolios, items, reports, groups, reportStats, portfolioStats, loaded, refresh }
}
