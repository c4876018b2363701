// Where an import goes: the chosen terminal and account, the broker symbols for the reference with
// their refresh, and the check every 2 s, while the dialog is open, whether the terminal runs.
import { computed, ref, shallowRef, watch, type Ref } from 'vue'
import { message } from '../host/dialog'
import { errorText } from '../kit/errorText'
import { createPoll } from '../kit/poll'
import { storedString } from '../kit/storedSettings'
import { discovery, discoverTerminals } from '../terminal/terminalDiscovery'
import { createDelay } from '../kit/delay'
import { splitAccount } from '../terminal/launcherItems'
import { manualSymbolForServer, rememberManualSymbol } from '../terminal/manualSymbolMap'
import type { AccountEntry } from '../terminal/testerRecords'
import { useSymbolsExport } from '../terminal/useSymbolsExport'
import { ownRunText, terminalHolder } from '../terminal/ownRuns'
import { mt5Terminals, pickReference } from './historyImport'
import { closeTerminal, listAccounts } from './importCommands'
import { mt5SymbolName, type CatalogInstrument } from '../instruments/instrumentCatalog'
import { useAlive } from '../kit/viewAlive'

const TERMINAL_POLL_MS = 2000

export interface TargetContext {
  instrument: Readonly<Ref<CatalogInstrument | null>>
  importing: Readonly<Ref<boolean>>
}

export function useImportTarget(ctx: TargetContext) {
  const alive = useAlive()
  const terminal = storedString('lrv.duka.mt5term', '')
  const account = storedString('lrv.duka.mt5acc', '')
  const accounts = shallowRef<AccountEntry[]>([])
  const symbols = useSymbolsExport(
    () => {},
    () => chosenTerminal.value?.terminal_exe ?? null,
  )
  const manualSymbol = ref('EURUSD')
  const manualShown = ref(false)
  const reference = ref('')
  const terminalIsRunning = ref(false)
  // the text of the run of this program the running terminal is busy with (a test or a script
  // run); null for the user's terminal
  const terminalRunText = ref<string | null>(null)
  // raised by every opening and closing of the dialog; work of an earlier opening stops
  let gen = 0
  let shown = false
  let accountsGen = 0
  const afterRefresh = createDelay(1200)
  const afterClose = createDelay(1500)
  const afterImport = createDelay(800)

  const terminals = computed(() => mt5Terminals(discovery.value?.instances ?? []))
  const chosenTerminal = computed(() => terminals.value.find((t) => t.data_dir === terminal.value) ?? null)
  const accountParts = computed(() => splitAccount(account.value))
  const canRefresh = computed(
    () => !!chosenTerminal.value && !symbols.exporting.value && !terminalIsRunning.value && !ctx.importing.value,
  )

  const stillOpen = (g: number) => () => alive() && shown && g === gen
  const loginOrNull = () => accountParts.value.login || null

  function pickReferenceSymbol() {
    const i = ctx.instrument.value
    if (!i) return
    const found = pickReference(symbols.symbols.value, mt5SymbolName(i))
    if (found !== null) reference.value = found
  }

  async function loadAccounts() {
    const g = ++accountsGen
    const t = chosenTerminal.value
    if (!t) {
      accounts.value = []
      return
    }
    let found: AccountEntry[] = []
    try {
      found = await listAccounts(t.data_dir)
    } catch {
      // no accounts
    }
    if (alive() && g === accountsGen) accounts.value = found
  }

  // While an import or a symbol export runs, the terminal that runs is its own: no call, no warning.
  async function checkTerminalRunning(still: () => boolean) {
    const exe = chosenTerminal.value?.terminal_exe
    if (ctx.importing.value || symbols.exporting.value || !exe) {
      terminalIsRunning.value = false
      return
    }
    const holder = await terminalHolder(exe)
    if (!still() || ctx.importing.value || chosenTerminal.value?.terminal_exe !== exe) return
    terminalIsRunning.value = holder !== null
    terminalRunText.value = ownRunText(holder)
  }

  const terminalPoll = createPoll(async (current) => {
    await checkTerminalRunning(current)
  }, TERMINAL_POLL_MS)

  // Discovery, the terminal check, the cached broker list and the reference, one after the other.
  async function opened() {
    const still = stillOpen(++gen)
    shown = true
    terminalIsRunning.value = false
    const i = ctx.instrument.value
    reference.value = i ? mt5SymbolName(i) : ''
    try {
      await discoverTerminals()
    } catch {
      // the previous terminal list stays
    }
    if (!still()) return
    const first = terminals.value[0]
    if (!terminal.value && first) terminal.value = first.data_dir
    else await loadAccounts()
    if (!still()) return
    terminalPoll.start()
    await symbols.loadCache(loginOrNull())
    if (!still()) return
    manualSymbol.value = manualSymbolForServer(accountParts.value.server)
    pickReferenceSymbol()
  }

  function closed() {
    gen += 1
    shown = false
    terminalPoll.stop()
    afterImport.cancel()
  }

  async function refreshBrokerSymbols() {
    const t = chosenTerminal.value
    const exe = t?.terminal_exe
    if (!t || !exe || !canRefresh.value) return
    const still = stillOpen(gen)
    const { login, server } = accountParts.value
    rememberManualSymbol(server, manualSymbol.value)
    manualShown.value = false
    const end = await symbols.refresh(exe, t.data_dir, login, server, manualSymbol.value || null)
    if (!alive() || end.outcome === 'busy' || end.outcome === 'cancelled') return
    if (end.outcome === 'terminalRunning') {
      if (still()) await checkTerminalRunning(still)
      return
    }
    if (still() && !symbols.symbols.value.length) manualShown.value = true
    // only the export's own terminal is closed, never one the user runs
    if (end.started) {
      try {
        await closeTerminal(exe, end.pid)
      } catch {
        // the export is over either way
      }
    }
    if (!(await afterRefresh.wait()) || !still()) return
    await checkTerminalRunning(still)
    if (still()) pickReferenceSymbol()
  }

  async function closeRunningTerminal() {
    const exe = chosenTerminal.value?.terminal_exe
    if (!exe) return
    const still = stillOpen(gen)
    try {
      await closeTerminal(exe)
    } catch (error) {
      if (alive()) void message(errorText(error))
      return
    }
    if ((await afterClose.wait()) && still()) await checkTerminalRunning(still)
  }

  // The import script rewrites the broker list without a login line, so it is read without one.
  async function reloadAfterImport() {
    const still = stillOpen(gen)
    if (!(await afterImport.wait()) || !still()) return
    await symbols.loadCache(null)
    if (still()) pickReferenceSymbol()
  }

  // Marks the terminal as running now, as a refused start found it (busy with a run of ours or not).
  function foundRunning(own: string | null) {
    if (!shown) return
    terminalIsRunning.value = true
    terminalRunText.value = own
  }

  watch(terminal, () => {
    void loadAccounts()
    if (shown) void checkTerminalRunning(stillOpen(gen))
  })

  watch(account, () => {
    manualShown.value = false
    manualSymbol.value = manualSymbolForServer(accountParts.value.server)
    void symbols.loadCache(loginOrNull()).then(() => {
      if (alive()) pickReferenceSymbol()
    })
  })

  // An import that starts hides the warning at once; the poll makes no call until it ends.
  watch(ctx.importing, (now) => {
    if (now) terminalIsRunning.value = false
  })

  return {
    terminal,
    account,
    accounts,
    symbols,
    manualSymbol,
    manualShown,
    reference,
    terminalIsRunning,
    terminalRunText,
    terminals,
    chosenTerminal,
    accountParts,
    canRefresh,
    opened,
    closed,
    refreshBrokerSymbols,
    closeRunningTerminal,
    reloadAfterImport,
    foundRunning,
  }
}

export type ImportTarget = ReturnType<typeof useImportTarget>
