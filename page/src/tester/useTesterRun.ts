// The tester run controller: starts a strategy-tester run in the chosen terminal, polls it every
// 2 s until its report is found, and hands the report's path over to be stored. Once the log shows
// the test finished, the run waits for its report while the terminal lives, and for a short grace
// after it has gone (a report may still be closing); a run ends when its process is gone, or with
// the core's error when the tester never started (the terminal is then left open). The core keeps
// each run on disk, so a run started before a restart, or by another instance, is taken up again
// (resume), and its end is handled by the one page that forgets it first.
import { readonly, ref } from 'vue'
import { useAlive } from '../kit/viewAlive'
import { invoke } from '../host/invoke'
import { translate } from '../i18n/localeSetup'
import { errorText } from '../kit/errorText'
import { createPoll } from '../kit/poll'
import { testerDate } from '../terminal/launcherItems'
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
}

export function useTesterRun(onReport: (path: string) => Promise<void>) {
  const status = ref('')
  const pid = ref<number | null>(null)
  const termIsRunning = ref(false)
  const justCompleted = ref(false)
  // from the click until run_backtest has answered
  const starting = ref(false)
  let run: Run | null = null
  let rememberedExe: string | null = null
  let checkGen = 0
  const alive = useAlive()

  // The terminal's state; an answer that a later check has overtaken is dropped.
  async function checkRunning(terminalExe?: string | null): Promise<boolean> {
    if (terminalExe !== undefined) rememberedExe = terminalExe
    const exe = rememberedExe
    const gen = ++checkGen
    let running = false
    if (exe) {
      try {
        running = await invoke<boolean>('terminal_running', { terminalExe: exe })
      } catch {
        running = false
      }
    }
    if (!alive() || gen !== checkGen) return running
    termIsRunning.value = running
    if (!running) justCompleted.value = false
    return running
  }

  function endRun() {
    poll.stop()
    run = null
    pid.value = null
  }

  // Whether this page is the one to handle the run's end; a failed answer lets it handle it.
  async function forget(r: Run): Promise<boolean> {
    try {
      return await invoke<boolean>('forget_backtest', { pid: r.pid, dataDir: r.dataDir })
    } catch {
      return true
    }
  }

  // Ends the run on the page and forgets it in the core.
  async function finishRun(r: Run) {
    endRun()
    await forget(r)
  }

  const poll = createPoll(async (current) => {
    const r = run
    if (!r) return false
    let answer: BacktestStatus
    try {
      answer = await invoke<BacktestStatus>('backtest_status', { pid: r.pid, dataDir: r.dataDir, startedAtMs: r.startedAtMs })
    } catch (error) {
      if (!current()) return false
      status.value = translate('status.pollError', { e: errorText(error) })
      endRun()
      return false
    }
    if (!current()) return false
    if (answer.found_report) {
      endRun()
      status.value = translate('status.reportReady')
      // another instance that saw the same end first stores the report
      if (!(await forget(r)) || !alive()) return false
      justCompleted.value = true
      await checkRunning()
      if (alive()) await onReport(answer.found_report)
      return false
    }
    if (answer.error) {
      // The terminal is left to the user: it may be showing what it waits for.
      status.value = translate('status.startError', { e: answer.error })
      await finishRun(r)
      await checkRunning()
      return false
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
  }, RUN_POLL_MS)

  async function start(request: TesterRunRequest): Promise<void> {
    if (starting.value || pid.value !== null) return
    starting.value = true
    try {
      if (await checkRunning(request.terminalExe)) {
        if (alive()) status.value = translate('status.terminalAlreadyRunning')
        return
      }
      if (!alive()) return
      status.value = translate('status.startingTest')
      justCompleted.value = false
      endRun()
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
      if (!alive()) return
      run = { pid: launch.pid, dataDir: request.dataDir, startedAtMs: launch.started_at_ms, waiting: false, goneAtMs: null }
      pid.value = launch.pid
      status.value = translate('status.testerRunning')
      poll.start(RUN_POLL_MS)
    } finally {
      starting.value = false
    }
  }

  // Takes up the run that the core keeps for this data folder (started before a restart, or by
  // another instance), as if it had been started here; nothing while a run is current.
  async function resume(dataDir: string): Promise<void> {
    if (starting.value || run) return
    let launch: BacktestLaunch | null
    try {
      launch = await invoke<BacktestLaunch | null>('recorded_backtest', { dataDir })
    } catch {
      return
    }
    if (!launch || !alive() || starting.value || run) return
    run = { pid: launch.pid, dataDir, startedAtMs: launch.started_at_ms, waiting: false, goneAtMs: null }
    pid.value = launch.pid
    justCompleted.value = false
    status.value = translate('status.testerRunning')
    poll.start(RUN_POLL_MS)
  }

  // The poll stops acting at once; a failed kill leaves the run current, so Stop can be pressed again.
  async function stop(): Promise<void> {
    const r = run
    if (!r) return
    poll.stop()
    try {
      await invoke('kill_backtest', { pid: r.pid })
    } catch (error) {
      if (alive()) status.value = errorText(error)
      return
    }
    if (!alive() || run !== r) return
    endRun()
    status.value = translate('status.stopped')
    await checkRunning()
  }

  return {
    status,
    pid: readonly(pid),
    termIsRunning: readonly(termIsRunning),
    justCompleted: readonly(justCompleted),
    starting: readonly(starting),
    start,
    resume,
    stop,
    checkRunning,
  }
}

export type TesterRun = ReturnType<typeof useTesterRun>
