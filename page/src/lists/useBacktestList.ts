// The backtest list page's lists, read afresh at mount and at each refresh, and the background
// fill of the figures missing from the stored ones: a few backtests at a time, stored as it goes; a
// backtest that fails is tried again at the next fill.
import { onBeforeUnmount, onMounted, reactive, ref } from 'vue'
import type { GroupRow, ReportListRow } from '../db/dbRecords'
import { reportDb } from '../db/reportDb'
import { errorText } from '../kit/errorText'
import type { ListStats } from '../stats/records'
import { createFillRunner } from './fillRunner'
import { fillReportListStats } from './reportFill'
import { storedFigures } from './storedFigures'

export function useBacktestList() {
  const reports = ref<ReportListRow[]>([])
  const groups = ref<GroupRow[]>([])
  const portfolioCount = ref(0)
  const listStats = reactive(new Map<number, ListStats>())
  // false until the first listing has come: the list shows its loading state, not its empty one
  const loaded = ref(false)
  // the last read's failure (a database that would not open among them), '' once a read succeeds
  const readError = ref('')
  let alive = true

  const fill = createFillRunner(() => fillReportListStats(reports.value, listStats, reportDb, () => alive))

  // A failed read keeps what is shown and says why. The three reads are asked at once: the first
  // rows wait for the slowest of them, not for all three in turn.
  async function refresh(): Promise<void> {
    let listed: ReportListRow[]
    let listedGroups: GroupRow[]
    let portfolios: number
    try {
      const [reportRows, groupRows, portfolioRows] = await Promise.all([
        reportDb.listReports(),
        reportDb.listReportGroups(),
        reportDb.listPortfolios(),
      ])
      listed = reportRows
      listedGroups = groupRows
      portfolios = portfolioRows.length
    } catch (error) {
      if (alive) readError.value = errorText(error)
      return
    }
    if (!alive) return
    readError.value = ''
    reports.value = listed
    groups.value = listedGroups
    portfolioCount.value = portfolios
    loaded.value = true
    listStats.clear()
    for (const [id, figures] of storedFigures(listed)) listStats.set(id, figures)
    void fill()
  }

  onMounted(() => void refresh())
  onBeforeUnmount(() => (alive = false))

  return { reports, groups, portfolioCount, listStats, loaded, readError, refresh }
}
