// The equity chart's reconstruction controller: the automatic run at creation, the user's run
// through the terminal's M1 export or the feed cache, the recompute after the chart's trades
// change, and cancel. Every run carries a number and a snapshot of what it was asked for; only the
// newest run's answer is shown, and it goes to the dashboard as the whole result only when it was
// asked for both directions of exactly the trades still shown.
import { getCurrentScope, onScopeDispose, ref, shallowRef, watch, type Ref } from 'vue'
import { reconSummaryOf, type EquityResult, type ReconSummary } from './storedRecon'
import type { Rescaled } from '../stats/lotRescaling'
import type { Trade } from '../stats/records'
import type { DirectionFilter } from './equitySeries'
import { createExportWait, RunCancelled } from './m1ExportWait'
import { chartTradeIns, distinctSymbols, exportSymbols, exportWindow, feedSymbolOf, mapped, reconRanges, tradeMembers, type SymbolMap } from './reconArgs'
import { reconCommands, type ReconCommands } from './reconCommands'
import { ownRunText } from '../terminal/ownRuns'
import { serverClock } from './serverClock'
import { failureText, uncachedSymbols, UserText, type DukaKind } from './reconTexts'
import { useReconChoices } from './useReconChoices'

export interface ReconBasis {
  // every trade given to the chart, and those of its direction
  trades: Trade[]
  chartTrades: Trade[]
  maps: Rescaled | null
  direction: DirectionFilter
  deposit: number
  initialBal: number
  lotNormalize: boolean
  defaultLot: number | null
}

// How a shown reconstruction was made: the terminals' M1 history files under the broker mapping,
// or the feed cache of a kind under the feed mapping.
export type ReconPath = { source: 'mt5'; map: SymbolMap } | { source: 'duka'; kind: DukaKind; map: SymbolMap }

export interface ReconEvents {
  recon(summary: ReconSummary | null): void
  reconFull(result: EquityResult): void
}

export interface ReconOptions {
  basis: Ref<ReconBasis>
  initialRecon: EquityResult | null
  events: ReconEvents
  t: (key: string) => string
  commands?: ReconCommands
}

interface Run {
  seq: number
  cancelled: boolean
  basis: ReconBasis
}

function sameBasis(a: ReconBasis, b: ReconBasis): boolean {
  return (
    a.trades === b.trades &&
    a.direction === b.direction &&
    a.deposit === b.deposit &&
    a.initialBal === b.initialBal &&
    a.lotNormalize === b.lotNormalize &&
    a.defaultLot === b.defaultLot
  )
}

// The last whole result per trade list, so that a chart opened again on the same list shows it.
const lastResults = new WeakMap<Trade[], { basis: ReconBasis; result: EquityResult; path: ReconPath }>()

export function useEquityRecon(o: ReconOptions) {
  const commands = o.commands ?? reconCommands
  const choices = useReconChoices(commands, () => distinctSymbols(o.basis.value.trades))
  const reconstruction = shallowRef<EquityResult | null>(null)
  const path = shallowRef<ReconPath | null>(null)
  const busy = ref(false)
  const status = ref('')
  const error = ref('')
  let exportingExe = ''
  const exportWait = createExportWait((ms) => commands.m1ExportStatus(ms, exportingExe), () => o.t('chart.reconTimeout'))
  let alive = true
  let shownBasis: ReconBasis | null = null
  let latest = 0
  let userRun: Run | null = null
  let recompute: Run | null = null
  const unsettled = new Set<Run>()

  function newRun(): Run {
    const run = { seq: ++latest, cancelled: false, basis: o.basis.value }
    unsettled.add(run)
    return run
  }

  function checkpoint(run: Run) {
    if (run.cancelled || !alive) throw new RunCancelled()
  }

  function isLatest(run: Run): boolean {
    return alive && run.seq === latest
  }

  function show(result: EquityResult, basis: ReconBasis, made: ReconPath | null) {
    reconstruction.value = result
    path.value = made
    shownBasis = basis
    o.events.recon(reconSummaryOf(result))
  }

  // A cancelled run's answer is dropped too: the core may have finished it before seeing the cancel.
  function apply(run: Run, answer: EquityResult, made: ReconPath) {
    if (!isLatest(run) || run.cancelled) return
    const result: EquityResult = made.source === 'duka' && made.kind === 'ticks' ? { ...answer, kind: 'ticks' } : answer
    show(result, run.basis, made)
    if (run.basis.direction === 'both' && sameBasis(run.basis, o.basis.value)) {
      lastResults.set(run.basis.trades, { basis: run.basis, result, path: made })
      o.events.reconFull(result)
    }
  }

  // The broker mapping applies while the chosen source is the terminal.
  function m1Map(): SymbolMap {
    return choices.source.value === 'mt5' ? { ...choices.brokerSymbolMap.value } : {}
  }

  function chosenExe(): string | null {
    return choices.terminal.value?.terminal_exe ?? null
  }

  async function fromM1Files(run: Run, map: SymbolMap, terminalExe: string | null) {
    const trades = chartTradeIns(run.basis.chartTrades, run.basis.maps, mapped(map))
    checkpoint(run)
    const scope = { members: tradeMembers(run.basis.chartTrades) }
    apply(run, await commands.reconstructEquity(run.basis.deposit, trades, { terminalExe }, scope), { source: 'mt5', map })
  }

  async function fromFeedCache(run: Run, kind: DukaKind, map: SymbolMap, report: boolean) {
    const dir = choices.dukaDir()
    if (!dir) throw new Error(o.t('chart.dukaNoDir'))
    const feedOf = feedSymbolOf(map)
    const ranges = reconRanges(run.basis.trades, feedOf)
    const trades = chartTradeIns(run.basis.chartTrades, run.basis.maps, feedOf)
    // the report's times are the server's clock, the cache's UTC
    const scope = { members: tradeMembers(run.basis.chartTrades), clock: serverClock() }
    checkpoint(run)
    if (report) status.value = o.t('chart.reconComputing')
    let result: EquityResult
    // Both kinds' first command refuses, naming them, the symbols without cached data in the period.
    try {
      if (kind === 'ticks') result = await commands.reconstructTicks(run.basis.deposit, dir, trades, scope)
      else {
        await commands.prepareM1Cache(dir, ranges)
        checkpoint(run)
        result = await commands.reconstructEquity(run.basis.deposit, trades, { destDir: dir }, scope)
      }
    } catch (e) {
      const symbols = uncachedSymbols(e)
      throw symbols === null ? e : new UserText(`${o.t('chart.dukaNoData')}: ${symbols}`)
    }
    apply(run, result, { source: 'duka', kind, map })
  }

  async function exportAndReconstruct(run: Run, login: string, server: string) {
    const terminal = choices.terminal.value
    if (!terminal) return
    // as the import page does: the user's terminal, or one busy with a run of ours, is left alone
    const holder = await commands.terminalHolder(terminal.terminal_exe)
    checkpoint(run)
    if (holder !== null) throw new UserText(o.t(ownRunText(holder) ?? 'duka.mt5CloseTerminal'))
    status.value = o.t('chart.reconExporting')
    choices.rememberExport(terminal.data_dir, login, server)
    const map = { ...choices.brokerSymbolMap.value }
    checkpoint(run)
    const launch = await commands.startM1Export({
      terminalExe: terminal.terminal_exe,
      dataDir: terminal.data_dir,
      symbols: exportSymbols(run.basis.trades, map),
      ...exportWindow(run.basis.trades),
      login,
      server,
    })
    checkpoint(run)
    exportingExe = terminal.terminal_exe
    await exportWait.wait(launch.started_at_ms, () => run.cancelled)
    checkpoint(run)
    status.value = o.t('chart.reconComputing')
    await fromM1Files(run, map, terminal.terminal_exe)
  }

  // Reconstructs from the terminal's M1 history files when they cover the trades. Without a chosen
  // terminal the check may fail (several prefixes' common folders): it is asked again once one is.
  async function fromCoveringFiles(run: Run, exe: string | null): Promise<boolean> {
    let covered = false
    try {
      covered = (await commands.checkM1Cache(run.basis.trades, exe)).ok
    } catch (e) {
      if (exe !== null) throw e
    }
    checkpoint(run)
    if (!covered) return false
    status.value = o.t('chart.reconComputing')
    await fromM1Files(run, m1Map(), exe)
    return true
  }

  async function throughTerminal(run: Run, forced: boolean) {
    const unchosen = chosenExe() === null
    if (!forced && (await fromCoveringFiles(run, chosenExe()))) return
    if (choices.terminals.value.length === 0) {
      const found = await choices.discoverTerminals()
      checkpoint(run)
      if (found.length === 0) throw new Error(o.t('chart.reconNoTerminal'))
      choices.pickStoredTerminal(found)
      await choices.loadAccounts()
      checkpoint(run)
    }
    if (!forced && unchosen && chosenExe() !== null && (await fromCoveringFiles(run, chosenExe()))) return
    const account = choices.account.value
    await exportAndReconstruct(run, account?.login ?? '', account?.server ?? '')
  }

  function settle(run: Run) {
    unsettled.delete(run)
    if (userRun === run) userRun = null
  }

  async function startReconstruction(forced: boolean) {
    if (o.basis.value.trades.length === 0 || busy.value) return
    const run = newRun()
    userRun = run
    error.value = ''
    busy.value = true
    status.value = o.t('chart.reconChecking')
    try {
      if (choices.source.value === 'duka') await fromFeedCache(run, choices.dukaKind.value, { ...choices.feedSymbolMap.value }, true)
      else await throughTerminal(run, forced)
    } catch (e) {
      if (alive) {
        const text = failureText(e)
        const quiet = e instanceof RunCancelled || run.cancelled || text.includes('cancelled')
        error.value = quiet ? '' : text
      }
    } finally {
      settle(run)
      if (alive) {
        busy.value = false
        status.value = ''
        recomputeIfStale()
      }
    }
  }

  // The page flag stops the run at its next step or export poll; a command in flight is stopped
  // by the core.
  function cancelReconstruction() {
    if (userRun) {
      userRun.cancelled = true
      exportWait.cancel()
    }
    commands.cancelRecon().catch((e: unknown) => console.error(e))
  }

  async function automaticRun() {
    const run = newRun()
    try {
      const exe = chosenExe()
      const check = await commands.checkM1Cache(run.basis.trades, exe)
      checkpoint(run)
      if (check.ok) await fromM1Files(run, m1Map(), exe)
    } catch {
      // the automatic run fails silently
    } finally {
      settle(run)
      recomputeIfStale()
    }
  }

  // The shown reconstruction again for the trades now shown, the way it was made; a failure
  // removes it silently.
  function recomputeIfStale() {
    if (!alive || busy.value || !reconstruction.value || !shownBasis) return
    const basis = o.basis.value
    const pending = recompute && unsettled.has(recompute) ? recompute : null
    if (sameBasis(shownBasis, basis)) {
      // back to what is shown: a recompute still on its way is for trades no longer asked for
      if (pending && pending.seq === latest) latest += 1
      return
    }
    if (pending && sameBasis(pending.basis, basis)) return
    const run = newRun()
    recompute = run
    const made = path.value
    const work = made?.source === 'duka' ? fromFeedCache(run, made.kind, made.map, false) : fromM1Files(run, made ? made.map : m1Map(), chosenExe())
    work
      .catch(() => {
        if (!isLatest(run)) return
        reconstruction.value = null
        path.value = null
        shownBasis = null
      })
      .finally(() => {
        settle(run)
        recomputeIfStale()
      })
  }

  // At creation: the stored reconstruction, else the last one of this trade list, else an
  // automatic run when M1 history is at hand.
  function start() {
    const basis = o.basis.value
    const kept = lastResults.get(basis.trades)
    if (o.initialRecon) show(o.initialRecon, basis, kept?.result === o.initialRecon ? kept.path : null)
    else if (kept && sameBasis(kept.basis, basis)) show(kept.result, basis, kept.path)
    else if (basis.trades.length > 0) void automaticRun()
  }

  watch(o.basis, recomputeIfStale)

  if (getCurrentScope()) {
    onScopeDispose(() => {
      alive = false
      if (unsettled.size > 0) commands.cancelRecon().catch(() => undefined)
    })
  }

  return {
    choices,
    reconstruction,
    path,
    busy,
    status,
    error,
    start,
    startReconstruction,
    cancelReconstruction,
  }
}
