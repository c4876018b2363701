// The optimizer page's state and actions: the choice of backtests, the parameters, the quote source,
// one run at a time with its stop, and saving the chosen variant. Nothing is written once the page
// is gone; leaving the page stops a run.
import { computed, markRaw, onBeforeUnmount, reactive, shallowRef, watch } from 'vue'
import { useI18n } from 'vue-i18n'
import type { DukaKind } from '../charts/reconTexts'
import type { ReportListRow } from '../db/dbRecords'
import { reportDb } from '../db/reportDb'
import { readTradesInSlices } from '../analysis/portfolioMembers'
import { errorText } from '../kit/errorText'
import { storedString } from '../kit/storedSettings'
import type { Trade } from '../stats/records'
import {
  buildComponents,
  choiceCurrencies,
  componentsCurrency,
  componentCount,
  runAllowed,
  type OptimizerChoice,
  type OptimizerMode,
  type SplitKind,
} from './componentBuild'
import { equityCommands, fetchComponentEquity, preparedSymbolMap, type EquityCommands, type QuoteSource } from './componentEquity'
import { objectiveLabelKeys } from './objectives'
import type { OptimizerComponent, OptimizerObjective, WeightCandidate } from './optimizerRecords'
import { createRunControl, fieldNumber, runOptimizer, type RunControl, type WeightMode } from './optimizerRun'
import {
  defaultName,
  depositDifference,
  portfolioItems,
  saveOptimizerResult,
  savedPortfolioDeposit,
  type RunRecord,
  type SaveDb,
  type SavedResult,
} from './optimizerSave'
import { depositLine, DEFAULT_SORT, nextSort, type ResultColumnKey, type ResultSort } from './resultRows'

export interface OptimizerDeps {
  db: SaveDb & Pick<typeof reportDb, 'listReports' | 'getDeals'>
  commands: EquityCommands
  now: () => number
}

const defaultDeps: OptimizerDeps = { db: reportDb, commands: equityCommands, now: Date.now }

export interface OptimizerState {
  reports: ReportListRow[]
  // the library has been read (or failed to be): an empty one then says what to do
  reportsRead: boolean
  mode: OptimizerMode
  selection: number[]
  deepSplit: boolean
  single: number | null
  singleTrades: Trade[]
  splitKind: SplitKind
  objective: OptimizerObjective
  weightMode: WeightMode
  iterations: number
  minTrades: number
  topN: string
  source: QuoteSource
  dukaDir: string
  dukaKind: DukaKind
  symbolMap: Record<string, string>
  feeds: string[]
  equityAvailable: boolean | null
  missing: string[]
  running: boolean
  stopRequested: boolean
  saving: boolean
  dialogOpen: boolean
  progress: { done: number; total: number }
  liveBest: WeightCandidate | null
  runComponents: OptimizerComponent[]
  // the account currency of the run's money
  runCurrency: string | null
  results: WeightCandidate[]
  selected: number
  sort: ResultSort
  error: string
  // set when a stop abandoned the wait for the components' equity
  stoppedNote: string
  name: string
}

export function useOptimizer(onCreated: (saved: SavedResult) => void, deps: OptimizerDeps = defaultDeps) {
  const { t } = useI18n()
  const state = reactive({
    reports: markRaw([]),
    reportsRead: false,
    mode: 'multi',
    selection: [],
    deepSplit: false,
    single: null,
    singleTrades: markRaw([]),
    splitKind: 'comment',
    objective: 'maxRetDd',
    weightMode: 'subset',
    iterations: 4000,
    minTrades: 30,
    topN: storedString('lrv.opt.topN', '1'),
    source: storedString('lrv.opt.source', 'backtest'),
    dukaDir: storedString('lrv.duka.dir', ''),
    dukaKind: storedString('lrv.recon.dukaKind', 'ticks'),
    symbolMap: {},
    feeds: [],
    equityAvailable: null,
    missing: [],
    running: false,
    stopRequested: false,
    saving: false,
    dialogOpen: false,
    progress: { done: 0, total: 0 },
    liveBest: null,
    runComponents: markRaw([]),
    runCurrency: null,
    results: markRaw([]),
    selected: 0,
    sort: DEFAULT_SORT,
    error: '',
    stoppedNote: '',
    name: '',
  }) as OptimizerState

  let alive = true
  let control: RunControl | null = null
  // what the last run recorded at its start; saving follows it
  const run = shallowRef<RunRecord | null>(null)
  let starting = false
  let singleLoad = 0

  const reportMap = computed(() => new Map(state.reports.map((r) => [r.id, r])))
  const choice = (): OptimizerChoice => ({
    mode: state.mode,
    selection: [...state.selection],
    deepSplit: state.deepSplit,
    single: state.single,
    splitKind: state.splitKind,
  })
  const count = computed(() => componentCount(choice(), state.singleTrades))
  const canRun = computed(() => !state.running && runAllowed(choice(), state.singleTrades))
  const selectedResult = computed<WeightCandidate | null>(() => state.results[state.selected] ?? null)
  const runMode = computed<OptimizerMode | null>(() => (selectedResult.value && run.value ? run.value.mode : null))

  const readTrades = readTradesInSlices(deps.db.getDeals)

  deps.db.listReports().then(
    (rows) => {
      if (!alive) return
      state.reports = markRaw(rows)
      state.reportsRead = true
    },
    (error: unknown) => {
      if (!alive) return
      state.error = t('status.dbReadError', { e: errorText(error) })
      state.reportsRead = true
    },
  )

  // The single backtest's trades, read again at every change; an answer for an earlier choice is dropped.
  watch(
    () => state.single,
    (id) => {
      const load = ++singleLoad
      state.singleTrades = markRaw([])
      if (id === null) return
      readTrades(id).then(
        (trades) => {
          if (alive && load === singleLoad) state.singleTrades = markRaw(trades)
        },
        () => undefined,
      )
    },
  )

  function toggle(id: number) {
    const at = state.selection.indexOf(id)
    if (at >= 0) state.selection.splice(at, 1)
    else state.selection.push(id)
  }

  function selectAll() {
    state.selection = state.reports.map((r) => r.id)
  }

  function deselectAll() {
    state.selection = []
  }

  function objectiveText(objective: OptimizerObjective): string {
    return t(objectiveLabelKeys[objective])
  }

  function quoteSettings() {
    return { source: state.source, dukaDir: state.dukaDir, dukaKind: state.dukaKind, symbolMap: { ...state.symbolMap } }
  }

  async function startRun() {
    if (state.running || starting) return
    starting = true
    try {
      await oneRun()
    } finally {
      starting = false
    }
  }

  async function oneRun() {
    state.error = ''
    state.stoppedNote = ''
    state.results = markRaw([])
    state.selected = 0
    state.liveBest = null
    const runChoice = choice()
    const mixed = choiceCurrencies(runChoice, reportMap.value)
    if (mixed.length > 0) {
      state.error = t('dashboard.mixedCurrencies', { list: mixed.join(', ') })
      return
    }
    const current = createRunControl()
    control = current
    const settings = {
      objective: state.objective,
      weightMode: state.weightMode,
      iterations: fieldNumber(state.iterations, 4000),
      minTrades: fieldNumber(state.minTrades, 30),
      topN: state.topN,
    }
    const quotes = quoteSettings()
    const end = await runOptimizer(
      settings,
      {
        build: () => buildComponents(runChoice, reportMap.value, readTrades, state.singleTrades),
        fetchEquity: (components) => fetchComponentEquity(components, quotes, deps.commands, t('chart.dukaNoDir')),
        started: (built) => {
          if (!alive) return
          run.value = {
            mode: runChoice.mode,
            splitKind: runChoice.splitKind,
            single: runChoice.single,
            objective: settings.objective,
            components: built.components,
            sources: built.sources,
          }
          state.runComponents = markRaw(built.components)
          state.runCurrency = componentsCurrency(built.components, reportMap.value)
          state.sort = DEFAULT_SORT
          state.stopRequested = false
          state.running = true
        },
        equity: (outcome) => {
          if (!alive) return
          state.equityAvailable = outcome ? outcome.available : false
          if (outcome) state.missing = outcome.missing
        },
        progress: (done, total, best) => {
          if (!alive) return
          state.progress = { done, total }
          state.liveBest = best
        },
      },
      current,
    )
    if (!alive) return
    state.running = false
    if (end.kind === 'done') {
      state.results = markRaw(end.results)
      state.selected = 0
    } else if (end.kind === 'error') state.error = t(end.key)
    else if (end.kind === 'noEquity') state.error = t('opt.errNoEquity', { symbols: state.missing.join(', ') })
    else if (end.kind === 'failed') state.error = end.text
    else {
      state.progress = { done: 0, total: 0 }
      state.stoppedNote = t('status.stopped')
    }
  }

  function stopRun() {
    state.stopRequested = true
    control?.stop()
  }

  function sortBy(key: ResultColumnKey) {
    state.sort = nextSort(state.sort, key)
  }

  // The saved portfolio's deposit against the capital the variant was measured on, when they differ.
  const depositNote = computed(() => {
    const candidate = selectedResult.value
    const record = run.value
    if (!candidate || !record || record.mode !== 'multi') return ''
    const saved = savedPortfolioDeposit(portfolioItems(candidate.weights, record.sources), reportMap.value)
    const differs = depositDifference(candidate.metrics.deposit, saved)
    return differs === null ? '' : depositLine(t('dashboard.depositLabel'), candidate.metrics.deposit, differs, state.runCurrency)
  })

  async function save() {
    const candidate = selectedResult.value
    const record = run.value
    if (!candidate || !record || state.saving) return
    const name = state.name.trim() || defaultName(objectiveText(record.objective), deps.now())
    state.saving = true
    try {
      const saved = await saveOptimizerResult(
        deps.db,
        record,
        candidate.weights,
        name,
        t('opt.pfDesc', { obj: objectiveText(record.objective) }),
        reportMap.value,
      )
      if (alive) onCreated(saved)
    } catch (e) {
      if (alive) state.error = errorText(e)
    } finally {
      if (alive) state.saving = false
    }
  }

  // Opens the quote-source dialog with a mapping for every symbol of the components.
  async function openSourceModal() {
    state.dialogOpen = true
    if (state.runComponents.length === 0) {
      try {
        const built = await buildComponents(choice(), reportMap.value, readTrades, state.singleTrades)
        if (alive && state.runComponents.length === 0) state.runComponents = markRaw(built.components)
      } catch {
        // the mapping rows stay empty
      }
    }
    let feeds = state.feeds
    if (state.dukaDir) {
      try {
        feeds = await deps.commands.scannedFeeds(state.dukaDir)
      } catch {
        feeds = []
      }
    }
    if (!alive) return
    state.feeds = feeds
    state.symbolMap = preparedSymbolMap(state.runComponents, state.symbolMap, feeds)
  }

  onBeforeUnmount(() => {
    alive = false
    control?.stop()
  })

  return {
    state,
    count,
    canRun,
    selectedResult,
    runMode,
    depositNote,
    objectiveText,
    toggle,
    selectAll,
    deselectAll,
    startRun,
    stopRun,
    sortBy,
    save,
    openSourceModal,
  }
}

export type Optimizer = ReturnType<typeof useOptimizer>
