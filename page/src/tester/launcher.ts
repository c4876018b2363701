// The tester section's state and actions, made once by the frame so that a run goes on while the
// user is in another section: the remembered form, the chosen terminal's experts and accounts,
// the run controller, the symbol export and the frame's start steps for them.
import { computed, ref, shallowRef, watch } from 'vue'
import { reportDb } from '../db/reportDb'
import { useAlive } from '../kit/viewAlive'
import { invoke } from '../host/invoke'
import { translate } from '../i18n/localeSetup'
import { errorText } from '../kit/errorText'
import type { StartStep } from '../kit/startSequence'
import { storedBool, storedNumber, storedString } from '../kit/storedSettings'
import { discovery, discoverTerminals } from '../terminal/terminalDiscovery'
import { announce } from '../kit/windowEvents'
import { createDelay } from '../kit/delay'
import { accountValue, runMissingKey, splitAccount, terminalLabel, usableTerminals } from '../terminal/launcherItems'
import { manualSymbolForServer, rememberManualSymbol } from '../terminal/manualSymbolMap'
import { ownRunText, terminalHolder } from '../terminal/ownRuns'
import { countNamedParams, serializeParams, type EaParam } from '../terminal/paramsList'
import { readReportPart } from '../reports/reportFile'
import { storeTesterReport } from './testerReport'
import type { AccountEntry, ExpertEntry } from '../terminal/testerRecords'
import { useSymbolsExport } from '../terminal/useSymbolsExport'
import { useTesterRun, type ReportEnd } from './useTesterRun'

export interface LauncherHooks {
  // reloads the backtest list page when it is mounted
  reloadBacktests(): Promise<void>
}

export function createLauncher(hooks: LauncherHooks) {
  const form = {
    terminal: storedString('lrv.terminal', ''),
    account: storedString('lrv.account', ''),
    expert: storedString('lrv.expert', ''),
    symbol: storedString('lrv.symbol', ''),
    period: storedString('lrv.period', 'H1'),
    model: storedNumber('lrv.model', 1),
    deposit: storedNumber('lrv.deposit', 10000),
    leverage: storedNumber('lrv.leverage', 100),
    execMode: storedNumber('lrv.execMode', 0),
    fromDate: storedString('lrv.fromDate', '2025-01-01'),
    toDate: storedString('lrv.toDate', '2025-03-01'),
    useParams: storedBool('lrv.useParams', false),
  }
  const experts = shallowRef<ExpertEntry[]>([])
  const accounts = shallowRef<AccountEntry[]>([])
  const params = ref<EaParam[]>([])
  const paramsOpen = ref(false)
  const manualSymbol = ref('')
  const manualBox = ref(false)
  let terminalGen = 0
  const alive = useAlive()

  const run = useTesterRun((path, dataDir) => handleReport(path, dataDir))
  const symbols = useSymbolsExport(
    (text) => (run.status.value = text),
    () => chosenTerminal.value?.terminal_exe ?? null,
  )
  const retryPause = createDelay(2000)
  const afterRefresh = createDelay(1200)
  const afterClose = createDelay(1500)

  const terminals = computed(() => usableTerminals(discovery.value?.instances ?? []))
  const chosenTerminal = computed(() => terminals.value.find((t) => t.data_dir === form.terminal.value) ?? null)
  const accountParts = computed(() => splitAccount(form.account.value))
  const namedParams = computed(() => countNamedParams(params.value))
  // no terminal, once the discovery has answered
  const noTerminals = computed(() => discovery.value !== null && terminals.value.length === 0)
  // what a run still lacks, as the text the launcher shows for it; null when nothing does
  const runMissing = computed(() => {
    const key = runMissingKey(discovery.value ? terminals.value : null, chosenTerminal.value, form.expert.value, form.symbol.value)
    return key ? translate(key) : null
  })
  const canRun = computed(
    () => !run.starting.value && run.pid.value === null && !symbols.exporting.value && runMissing.value === null,
  )
  // the tests that run in terminals the launcher does not show, by the terminal's label
  const otherRuns = computed(() =>
    run.others.value.map((r) => {
      const shown = terminals.value.find((t) => t.data_dir === r.dataDir)
      return { dataDir: r.dataDir, label: shown ? terminalLabel(shown) : r.dataDir }
    }),
  )
  // a run taken up after a restart finds its terminal running: it is the run's, as in any run
  const terminalIdle = computed(() => run.termIsRunning.value && !run.justCompleted.value && run.pid.value === null)
  // a terminal busy with a run of this program (a test or a script run, of any page or instance)
  // is shown so, with nothing that closes it
  const ownRunKey = computed(() => ownRunText(run.termHolder.value))
  const showTerminalWarning = computed(() => terminalIdle.value && ownRunKey.value === null)
  const terminalBusyText = computed(() => (terminalIdle.value && ownRunKey.value !== null ? translate(ownRunKey.value) : null))

  watch(symbols.symbols, (list) => {
    if (list.length && !list.some((s) => s.name === form.symbol.value)) form.symbol.value = ''
  })

  function fillManualSymbol() {
    manualSymbol.value = manualSymbolForServer(accountParts.value.server)
  }

  function chooseExpert(value: string) {
    if (value === form.expert.value) return
    form.expert.value = value
    params.value = []
  }

  function chooseAccount(value: string) {
    if (value === form.account.value) return
    form.account.value = value
    form.symbol.value = ''
    manualBox.value = false
    fillManualSymbol()
    void symbols.loadCache(accountParts.value.login || null)
  }

  // The chosen terminal's experts and accounts; answers for a terminal chosen before are dropped.
  async function loadTerminalData(choiceChanged: boolean) {
    const gen = ++terminalGen
    const terminal = chosenTerminal.value
    run.show(terminal?.data_dir ?? null)
    if (!terminal) {
      experts.value = []
      accounts.value = []
      return
    }
    const stale = () => !alive() || gen !== terminalGen
    let expertsRead = false
    let accountsRead = false
    try {
      const foundExperts = await invoke<ExpertEntry[]>('list_experts', { dataDir: terminal.data_dir })
      if (stale()) return
      experts.value = foundExperts
      expertsRead = true
      const foundAccounts = await invoke<AccountEntry[]>('list_accounts', { dataDir: terminal.data_dir })
      if (stale()) return
      accounts.value = foundAccounts
      accountsRead = true
    } catch (error) {
      if (stale()) return
      run.status.value = translate('status.terminalDataError', { e: errorText(error) })
    }
    const list = experts.value
    if (expertsRead && list.length && !list.some((e) => e.rel_path === form.expert.value)) chooseExpert('')
    const known = accounts.value
    if (accountsRead && known.length && !known.some((a) => accountValue(a) === form.account.value)) chooseAccount('')
    if (choiceChanged && terminal.terminal_exe) await run.checkRunning(terminal.terminal_exe)
    if (stale()) return
    // every kept run is followed, the shown terminal's first
    for (const dataDir of new Set([terminal.data_dir, ...terminals.value.map((t) => t.data_dir)])) await run.resume(dataDir)
  }

  async function chooseTerminal(dataDir: string) {
    if (dataDir === form.terminal.value) return
    form.terminal.value = dataDir
    await loadTerminalData(true)
  }

  // A stored terminal that is not usable gives way to the first usable one.
  function settleTerminal(): boolean {
    const first = terminals.value[0]
    if (chosenTerminal.value || !first) return false
    form.terminal.value = first.data_dir
    return true
  }

  async function refreshSymbols() {
    const terminal = chosenTerminal.value
    if (symbols.exporting.value) return
    if (!terminal?.terminal_exe) {
      run.status.value = translate(terminal ? 'duka.mt5NoTerminal' : 'duka.mt5NoTerminals')
      return
    }
    const exe = terminal.terminal_exe
    const { login, server } = accountParts.value
    rememberManualSymbol(server, manualSymbol.value)
    manualBox.value = false
    const end = await symbols.refresh(exe, terminal.data_dir, login, server, manualSymbol.value || null)
    if (!alive()) return
    if (end.outcome === 'terminalRunning') {
      await run.checkRunning(exe)
      return
    }
    if (end.outcome === 'busy') return
    if (!symbols.symbols.value.length) manualBox.value = true
    // only the export's own terminal is closed, never one the user runs
    if (end.started) {
      try {
        await invoke('close_terminal', { terminalExe: exe, pid: end.pid })
      } catch (error) {
        console.error(error)
      }
    }
    if (await afterRefresh.wait()) await run.checkRunning(exe)
  }

  async function clearSymbols() {
    let removed: number
    try {
      removed = await invoke<number>('clear_symbols_cache')
    } catch (error) {
      console.error(error)
      return
    }
    if (!alive()) return
    symbols.clearList()
    form.symbol.value = ''
    manualSymbol.value = ''
    manualBox.value = false
    run.status.value = translate('launcher.symbolsCleared', { n: removed })
  }

  // Closes only the trader's terminal: one that a run of ours holds is shown busy with it instead.
  async function closeTerminal() {
    const exe = chosenTerminal.value?.terminal_exe
    if (!exe) return
    symbols.cancel()
    if (ownRunText(await terminalHolder(exe)) !== null) return void (await run.checkRunning(exe))
    try {
      await invoke('close_terminal', { terminalExe: exe })
    } catch (error) {
      console.error(error)
      return
    }
    if (await afterClose.wait()) await run.checkRunning(exe)
  }

  function applyParams() {
    form.useParams.value = true
    run.status.value = translate('status.paramsApplied', { n: namedParams.value })
  }

  async function runTest() {
    const terminal = chosenTerminal.value
    if (!terminal?.terminal_exe || !form.expert.value || !form.symbol.value) return
    const { login, server } = accountParts.value
    await run.start({
      terminalExe: terminal.terminal_exe,
      dataDir: terminal.data_dir,
      expert: form.expert.value,
      symbol: form.symbol.value,
      period: form.period.value,
      model: form.model.value,
      deposit: form.deposit.value,
      leverage: form.leverage.value,
      executionMode: form.execMode.value,
      fromDateIso: form.fromDate.value,
      toDateIso: form.toDate.value,
      login,
      server,
      params: form.useParams.value && namedParams.value > 0 ? serializeParams(params.value) : [],
    })
  }

  // Whether the terminal of a run in this data folder runs: the shown one's through the controller.
  async function runTerminalRunning(dataDir: string): Promise<boolean> {
    if (dataDir === chosenTerminal.value?.data_dir) return run.checkRunning()
    const exe = terminals.value.find((t) => t.data_dir === dataDir)?.terminal_exe
    if (!exe) return false
    return (await terminalHolder(exe)) !== null
  }

  async function handleReport(path: string, dataDir: string): Promise<ReportEnd> {
    const end = await storeTesterReport(path, {
      readPart: readReportPart,
      insertReport: (report, options) => reportDb.insertReport(report, options),
      terminalRunning: () => runTerminalRunning(dataDir),
      retryPause: () => retryPause.wait(),
      model: () => form.model.value,
      afterSaved: async () => {
        await hooks.reloadBacktests()
        announce('lrv-reports-changed')
      },
      setStatus: (text) => {
        if (alive()) run.status.value = text
      },
    })
    const id = end.id
    if (id === null) return { over: end.over }
    return {
      over: end.over,
      undo: async () => {
        await reportDb.deleteReport(id)
        await hooks.reloadBacktests()
        announce('lrv-reports-changed')
      },
    }
  }

  let startChoiceChanged = false
  // Steps 4 to 7 of the frame's start: a failed discovery ends the sequence; the later steps show
  // their failures in the status line themselves.
  const startSteps: StartStep[] = [
    {
      run: async () => {
        await discoverTerminals()
        startChoiceChanged = settleTerminal()
      },
    },
    { run: () => loadTerminalData(startChoiceChanged) },
    {
      run: async () => {
        await symbols.loadCache(accountParts.value.login || null)
        fillManualSymbol()
      },
    },
    {
      run: async () => {
        const exe = chosenTerminal.value?.terminal_exe
        if (exe) await run.checkRunning(exe)
      },
    },
  ]

  return {
    form,
    experts,
    accounts,
    params,
    paramsOpen,
    manualSymbol,
    manualBox,
    terminals,
    chosenTerminal,
    namedParams,
    noTerminals,
    runMissing,
    canRun,
    showTerminalWarning,
    terminalBusyText,
    otherRuns,
    run,
    symbols,
    startSteps,
    chooseTerminal,
    chooseAccount,
    chooseExpert,
    refreshSymbols,
    clearSymbols,
    closeTerminal,
    applyParams,
    runTest,
    stop: () => run.stop(),
    stopOther: (dataDir: string) => run.stop(dataDir),
  }
}

export type Launcher = ReturnType<typeof createLauncher>
