// The tester run controller: starts a strategy-tester run in the chosen terminal, polls it every
// 2 s until its report is found, and hands the report's path over to be stored. Once the log shows
// the test finished, the run waits for its report while the terminal lives, and for a short grace
// after it has gone (a report may still be closing); a run ends when its process is gone. A tester
// slow to start is said so, and its run stays followed until its report comes. The core keeps
// each run on disk, so a run started before a restart, or by another instance, is taken up again
// (resume) in whichever terminal it runs; every run is followed to its end, the shown terminal's
// as the current one, and its end is handled by the one page that forgets it, once its report is
// stored.
import { computed, getCurrentScope, onScopeDispose, readonly, ref, shallowRef } from 'vue'
import { useAlive } from '../kit/viewAlive'
import { invoke } from '../host/invoke'
import { translate } from '../i18n/localeSetup'
import { errorText } from '../kit/errorText'
import { createPoll, type Poll } from '../kit/poll'
import { testerDate } from '../terminal/launcherItems'
import { terminalHolder, type TerminalHolder } from '../terminal/ownRuns'
import type { BacktestLaunch, BacktestStatus, TesterRunRequest } from '../terminal/testerRecords'

const RUN_POLL_MS = 2000
// how long a finished run waits for its report once the terminal is gone
export const REPORT_GRACE_MS = 6000

interface Run {
  pid: number
  dataDir: string
  startedAtMs: number
  // the poll has seen the test finished without a report
  waiting: boolean
  // when a waiting poll first saw the process gone
  goneAtMs: number | null
  poll: Poll
}

// A followed run as the launcher shows it.
export interface FollowedRun {
  pid: number
  dataDir: string
}

// What the report handler did: whether the run is over (its report stored, or refused for good),
// and how to take back the stored copy when another page had stored the run first.
export interface ReportEnd {
  over: boolean
  undo?: () => Promise<void>
}

export type ReportHandler = (path: string, dataDir: string) => Promise<ReportEnd>

export function useTesterRun(onReport: ReportHandler) {
  const status = ref('')
  const termIsRunning = ref(false)
  // who holds the running terminal: a run of this program (any page or instance), or the trader
  const termHolder = shallowRef<TerminalHolder | null>(null)
  const justCompleted = ref(false)
  // from the click until run_backtest has answered
  const starting = ref(false)
  // the data folder of the terminal the launcher shows
  const shownDir = ref<string | null>(null)
  const runs = shallowRef<Run[]>([])
  let rememberedExe: string | null = null
  let checkGen = 0
  const alive = useAlive()
  // the runs' polls are made after the owner's setup, so they stop with it here
  if (getCurrentScope()) onScopeDispose(() => runs.value.forEach((r) => r.poll.stop()))

  const followed = computed<FollowedRun[]>(() => runs.value.map((r) => ({ pid: r.pid, dataDir: r.dataDir })))
  // the shown terminal's run; while no terminal is shown, the first one
  const current = computed(() =>
    shownDir.value === null ? (runs.value[0] ?? null) : (runs.value.find((r) => r.dataDir === shownDir.value) ?? null),
  )
  const pid = computed(() => current.value?.pid ?? null)
  // the runs in terminals that the launcher does not show
  const others = computed(() => followed.value.filter((r) => r.pid !== current.value?.pid || r.dataDir !== current.value.dataDir))

  const runOf = (dataDir: string) => runs.value.find((r) => r.dataDir === dataDir) ?? null
  // the runs this page has ended: one whose record the core still keeps is not taken up again
  const ended = new Set<string>()
  const runKey = (dataDir: string, pid: number) => `${pid}|${dataDir}`
  const isShown = (r: Run) => shownDir.value === null || r.dataDir === shownDir.value

  // Who holds the terminal; an answer that a later check has overtaken is dropped. A test of this
  // program that no run here follows (another page's or instance's) is taken up, so that its Stop
  // is offered here and its report stored once.
  async function checkHolder(terminalExe?: string | null): Promise<TerminalHolder | null> {
    if (terminalExe !== undefined) rememberedExe = terminalExe
    const exe = rememberedExe
    const gen = ++checkGen
    const holder = exe ? await terminalHolder(exe) : null
    if (!alive() || gen !== checkGen) return holder
    termIsRunning.value = holder !== null
    termHolder.value = holder
    if (holder === null) justCompleted.value = false
    if (holder?.holder === 'test') await resume(holder.data_dir)
    return holder
  }

  async function checkRunning(terminalExe?: string | null): Promise<boolean> {
    return (await checkHolder(terminalExe)) !== null
  }

  function endRun(r: Run) {
    ended.add(runKey(r.dataDir, r.pid))
    r.poll.stop()
    runs.value = runs.value.filter((other) => other !== r)
  }

  // Whether this page is the one to handle the run's end; a failed answer lets it handle it.
  async function forget(r: Run): Promise<boolean> {
    try {
      return await invoke<boolean>('forget_backtest', { pid: r.pid, dataDir: r.dataDir })
    } catch {
      return true
    }
  }

  // Whether the core still keeps the run: a run that another page or an earlier start of this
  // one has stored and forgotten is not stored again.
  async function stillKept(r: Run): Promise<boolean> {
    try {
      const kept = await invoke<BacktestLaunch | null>('recorded_backtest', { dataDir: r.dataDir })
      return kept !== null && kept.pid === r.pid && kept.started_at_ms === r.startedAtMs
    } catch {
      return true
    }
  }

  // Ends the run on the page and forgets it in the core.
  async function finishRun(r: Run) {
    endRun(r)
    await forget(r)
  }

  // The run's report is stored before its record goes: a page closed while it is stored leaves
  // the run to the next start, and of two pages that stored it at once one keeps its copy.
  async function takeReport(r: Run, path: string) {
    endRun(r)
    status.value = translate('status.reportReady')
    if (!(await stillKept(r)) || !alive()) return
    if (isShown(r)) {
      justCompleted.value = true
      await checkRunning()
    }
    if (!alive()) return
    const end = await onReport(path, r.dataDir)
    // the page that forgets the run keeps its copy; one that finds it forgotten takes its own back
    if (end.over && !(await forget(r))) await end.undo?.()
  }

  async function pollStep(r: Run, current: () => boolean): Promise<boolean> {
    let answer: BacktestStatus
    try {
      answer = await invoke<BacktestStatus>('backtest_status', { pid: r.pid, dataDir: r.dataDir, startedAtMs: r.startedAtMs })
    } catch (error) {
      if (!current()) return false
      status.value = translate('status.pollError', { e: errorText(error) })
      endRun(r)
      return false
    }
    if (!current()) return false
    if (answer.found_report) {
      await takeReport(r, answer.found_report)
      return false
    }
    if (answer.slow_start && answer.running && !answer.test_finished && !r.waiting) {
      // The terminal may be showing what it waits for; the run stays followed and kept.
      if (isShown(r)) status.value = `${translate('status.testerRunning')} ${answer.slow_start}`
      return true
    }
    if (answer.test_finished || r.waiting) {
      r.waiting = true
      if (answer.running) r.goneAtMs = null
      else r.goneAtMs ??= Date.now()
      if (r.goneAtMs === null || Date.now() - r.goneAtMs < REPORT_GRACE_MS) {
        status.value = translate('status.waitingReport')
        return true
      }
    }
    if (!answer.running) {
      status.value = translate('status.noReportExit')
      await finishRun(r)
      await checkRunning()
      return false
    }
    return true
  }

  // Follows a run from 2 s on; each run has its own poll, with one status call in flight.
  function follow(launch: BacktestLaunch, dataDir: string) {
    const r: Run = { pid: launch.pid, dataDir, startedAtMs: launch.started_at_ms, waiting: false, goneAtMs: null, poll: null! }
    r.poll = createPoll((current) => pollStep(r, current), RUN_POLL_MS)
    runs.value = [...runs.value, r]
    status.value = translate('status.testerRunning')
    r.poll.start(RUN_POLL_MS)
  }

  async function start(request: TesterRunRequest): Promise<void> {
    if (starting.value || runOf(request.dataDir)) return
    starting.value = true
    try {
      const holder = await checkHolder(request.terminalExe)
      if (holder !== null) {
        // a test of this program runs there: it is said, and followed here (checkHolder took it up)
        if (alive()) status.value = translate(holder.holder === 'test' ? 'status.testerRunning' : 'status.terminalAlreadyRunning')
        return
      }
      if (!alive()) return
      status.value = translate('status.startingTest')
      justCompleted.value = false
      let launch: BacktestLaunch
      try {
        launch = await invoke<BacktestLaunch>('run_backtest', {
          terminalExe: request.terminalExe,
          dataDir: request.dataDir,
          expert: request.expert,
          symbol: request.symbol,
          period: request.period,
          model: request.model,
          deposit: request.deposit,
          leverage: request.leverage,
          executionMode: request.executionMode,
          fromDate: testerDate(request.fromDateIso),
          toDate: testerDate(request.toDateIso),
          login: request.login,
          server: request.server,
          params: request.params,
        })
      } catch (error) {
        if (alive()) status.value = translate('status.startError', { e: errorText(error) })
        return
      }
      if (!alive() || runOf(request.dataDir)) return
      follow(launch, request.dataDir)
    } finally {
      starting.value = false
    }
  }

  // Takes up the run that the core keeps for this data folder (started before a restart, or by
  // another instance), as if it had been started here; nothing while one is followed there.
  async function resume(dataDir: string): Promise<void> {
    if (runOf(dataDir)) return
    let launch: BacktestLaunch | null
    try {
      launch = await invoke<BacktestLaunch | null>('recorded_backtest', { dataDir })
    } catch {
      return
    }
    if (!launch || !alive() || runOf(dataDir) || ended.has(runKey(dataDir, launch.pid))) return
    if (dataDir === shownDir.value) justCompleted.value = false
    follow(launch, dataDir)
  }

  // The terminal the launcher shows: its run is the current one.
  function show(dataDir: string | null) {
    shownDir.value = dataDir
  }

  // Ends the run of this data folder (the shown one by default). The poll stops acting at once; a
  // failed kill leaves the run followed, so Stop can be pressed again.
  async function stop(dataDir?: string): Promise<void> {
    const r = dataDir === undefined ? current.value : runOf(dataDir)
    if (!r) return
    r.poll.stop()
    try {
      await invoke('kill_backtest', { pid: r.pid })
    } catch (error) {
      if (alive()) status.value = errorText(error)
      return
    }
    if (!alive() || !runs.value.includes(r)) return
    endRun(r)
    status.value = translate('status.stopped')
    await checkRunning()
  }

  return {
    status,
    pid,
    termIsRunning: readonly(termIsRunning),
    termHolder: readonly(termHolder),
    justCompleted: readonly(justCompleted),
    starting: readonly(starting),
    others,
    start,
    resume,
    show,
    stop,
    checkRunning,
  }
}

export type TesterRun = ReturnType<typeof useTesterRun>
