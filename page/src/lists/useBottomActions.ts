// The bottom panel's actions on the ticked rows of the list on screen: delete (after asking), move
// to a group (an existing one or one made on the spot) and, for backtests, a quick portfolio. The
// busy flag keeps them from overlapping.
import { reactive, ref, type ComputedRef, type WritableComputedRef } from 'vue'
import { useI18n } from 'vue-i18n'
import { reportDb } from '../db/reportDb'
import { confirmDeletion as askConfirm } from '../kit/confirmDeletion'
import { announce } from '../kit/windowEvents'
import { quickPortfolioName } from './bottomPanel'
import { forgetDeletedBacktests, forgetDeletedPortfolios } from './storedLists'
import type { useBottomLists } from './useBottomLists'

export function useBottomActions(
  lists: ReturnType<typeof useBottomLists>,
  showsPortfolios: ComputedRef<boolean>,
  selection: WritableComputedRef<number[]>,
) {
  const { t } = useI18n()
  const busy = ref(false)
  const moveValue = ref('')
  const groupDialog = reactive({ open: false })

  async function reloadShown() {
    if (showsPortfolios.value) {
      await lists.loadPortfolios()
      announce('lrv-portfolios-changed')
    } else {
      await Promise.all([lists.loadBacktests(), lists.loadReportGroups()])
      announce('lrv-reports-changed')
    }
  }

  // Asks first with the number that will really go, hidden ticked rows included. A delete that
  // fails midway still reloads, and the ticks of the rows not deleted stay.
  async function deleteSelected() {
    const ids = [...selection.value]
    if (ids.length === 0 || busy.value) return
    const portfolios = showsPortfolios.value
    busy.value = true
    try {
      const question = portfolios ? t('pfs.confirmBulkDelete', { n: ids.length }) : t('bts.confirmDelete', { n: ids.length })
      if (!(await askConfirm(question))) return
      const deleted: number[] = []
      for (const id of ids) {
        try {
          if (portfolios) await reportDb.deletePortfolio(id)
          else await reportDb.deleteReport(id)
        } catch {
          break
        }
        deleted.push(id)
      }
      if (deleted.length === 0) return
      selection.value = selection.value.filter((id) => !deleted.includes(id))
      if (portfolios) forgetDeletedPortfolios(deleted)
      else forgetDeletedBacktests(deleted)
      await reloadShown()
    } finally {
      busy.value = false
    }
  }

  async function moveSelection(groupId: number | null) {
    const ids = [...selection.value]
    if (ids.length === 0) return
    if (showsPortfolios.value) await reportDb.movePortfoliosToGroup(ids, groupId)
    else await reportDb.moveReportsToGroup(ids, groupId)
    selection.value = []
    await reloadShown()
  }

  async function chooseMove(e: Event) {
    const value = (e.target as HTMLSelectElement).value
    if (value === '' || busy.value) {
      moveValue.value = ''
      return
    }
    if (value === 'new') {
      groupDialog.open = true
      moveValue.value = ''
      return
    }
    busy.value = true
    try {
      await moveSelection(value === '0' ? null : Number(value))
    } catch {
      // the selection stays as it was
    } finally {
      moveValue.value = ''
      busy.value = false
    }
  }

  // A failed creation leaves the dialog open.
  async function saveGroup(name: string) {
    if (busy.value) return
    busy.value = true
    try {
      const id = showsPortfolios.value ? await reportDb.createPortfolioGroup(name) : await reportDb.createReportGroup(name)
      await moveSelection(id)
      groupDialog.open = false
    } catch {
      // the dialog stays open
    } finally {
      busy.value = false
    }
  }

  // The ticked backtests in list order, newest first, whatever the filter shows.
  async function quickPortfolio() {
    const chosen = new Set(lists.backtestSelection.value)
    const members = lists.backtests.value.filter((r) => chosen.has(r.id))
    if (members.length < 2 || busy.value) return
    busy.value = true
    try {
      await reportDb.createPortfolio(
        quickPortfolioName(members.length),
        '',
        members.map((r, i) => ({ reportId: r.id, multiplier: 1, sortOrder: i })),
      )
      lists.backtestSelection.value = []
      announce('lrv-portfolios-changed')
    } catch {
      // the selection stays as it was
    } finally {
      busy.value = false
    }
  }

  return { busy, moveValue, groupDialog, deleteSelected, chooseMove, saveGroup, quickPortfolio }
}
