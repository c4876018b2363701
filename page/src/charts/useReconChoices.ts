// The quote-source choices of one equity chart: source and data kind (stored), the terminals,
// accounts and broker symbols of MetaTrader 5, the cached feeds, and the two symbol maps. A list
// that fails to load stays as it was.
import { computed, ref, shallowRef, type Ref } from 'vue'
import { normalizeBrokerSymbol } from '../instruments/instrumentCatalog'
import { useAlive } from '../kit/viewAlive'
import { readStored } from '../kit/localStore'
import { storedString } from '../kit/storedSettings'
import type { AccountEntry, SymbolEntry } from '../terminal/testerRecords'
import {
  accountId,
  chooseAccount,
  chooseTerminal,
  firstChoice,
  guessedFeedMap,
  installedTerminals,
  selfMapped,
  sortedAccounts,
  type ExportTerminal,
} from './reconArgs'
import type { ReconCommands } from './reconCommands'
import type { DukaKind, ReconSource } from './reconTexts'

export function useReconChoices(commands: ReconCommands, tradeSymbols: () => string[]) {
  const alive = useAlive()
  const storedSource = storedString('lrv.recon.source', 'mt5')
  const storedKind = storedString('lrv.recon.dukaKind', 'ticks')
  const reconTerminal = storedString('lrv.recon.terminal', '')
  const reconAccount = storedString('lrv.recon.account', '')
  const source = computed<ReconSource>({
    get: () => (storedSource.value === 'duka' ? 'duka' : 'mt5'),
    set: (v) => (storedSource.value = v),
  })
  const dukaKind = computed<DukaKind>({
    get: () => (storedKind.value === 'm1' ? 'm1' : 'ticks'),
    set: (v) => (storedKind.value = v),
  })
  const terminals = shallowRef<ExportTerminal[]>([])
  const terminalIndex = ref(-1)
  const accounts = shallowRef<AccountEntry[]>([])
  const accountIndex = ref(-1)
  const brokerSymbols = shallowRef<Pick<SymbolEntry, 'name' | 'path'>[]>([])
  const scannedFeeds = shallowRef<string[]>([])
  const feedSymbolMap: Ref<Record<string, string>> = ref({})
  const brokerSymbolMap: Ref<Record<string, string>> = ref({})
  const dialogOpen = ref(false)

  const terminal = computed(() => terminals.value[terminalIndex.value] ?? null)
  const account = computed(() => accounts.value[accountIndex.value] ?? null)

  function dukaDir(): string {
    return readStored('lrv.duka.dir') ?? ''
  }

  function pickStoredTerminal(found: ExportTerminal[]) {
    terminals.value = found
    terminalIndex.value = chooseTerminal(found, firstChoice(reconTerminal.value, readStored('lrv.terminal')))
  }

  // The installed MetaTrader 5 terminals; fails when discovery fails.
  async function discoverTerminals(): Promise<ExportTerminal[]> {
    return installedTerminals((await commands.discoverMt5()).instances)
  }

  async function loadAccounts() {
    const chosen = terminal.value
    if (!chosen) return
    let list: AccountEntry[] = []
    try {
      list = sortedAccounts(await commands.listAccounts(chosen.data_dir))
    } catch {
      list = []
    }
    if (!alive() || terminal.value !== chosen) return
    accounts.value = list
    accountIndex.value = chooseAccount(list, firstChoice(reconAccount.value, readStored('lrv.account')))
  }

  // The chosen terminal's own exported list; none without a terminal.
  async function loadBrokerSymbols() {
    const chosen = terminal.value
    let list: Pick<SymbolEntry, 'name' | 'path'>[] = []
    try {
      if (chosen) list = ((await commands.readSymbolsExport(chosen.terminal_exe))?.symbols ?? []).map(({ name, path }) => ({ name, path }))
    } catch {
      list = []
    }
    if (!alive() || terminal.value !== chosen) return
    brokerSymbols.value = list
    brokerSymbolMap.value = selfMapped(tradeSymbols(), brokerSymbolMap.value)
  }

  async function loadTerminals() {
    let found: ExportTerminal[]
    try {
      found = await discoverTerminals()
    } catch {
      return
    }
    if (!alive()) return
    pickStoredTerminal(found)
    await loadAccounts()
    await loadBrokerSymbols()
  }

  async function openSourceDialog() {
    dialogOpen.value = true
    const dir = dukaDir()
    if (dir) {
      let feeds: string[] = []
      try {
        feeds = await commands.scannedFeeds(dir)
      } catch {
        feeds = []
      }
      if (!alive()) return
      scannedFeeds.value = feeds
    }
    feedSymbolMap.value = guessedFeedMap(tradeSymbols(), feedSymbolMap.value, scannedFeeds.value, normalizeBrokerSymbol)
    if (source.value === 'mt5') await loadTerminals()
  }

  function chooseSource(next: ReconSource) {
    source.value = next
    if (next === 'mt5' && dialogOpen.value) void loadTerminals()
  }

  function chooseTerminalAt(index: number) {
    terminalIndex.value = index
    void loadAccounts().then(loadBrokerSymbols)
  }

  // An empty id is the terminal's current account.
  function chooseAccountId(id: string) {
    accountIndex.value = id ? accounts.value.findIndex((a) => accountId(a) === id) : -1
  }

  // Remembers the terminal and account of an export; the current account is kept as empty.
  function rememberExport(dataDir: string, login: string, server: string) {
    reconTerminal.value = dataDir
    reconAccount.value = login ? accountId({ login, server }) : ''
  }

  return {
    source,
    dukaKind,
    terminals,
    terminalIndex,
    terminal,
    accounts,
    accountIndex,
    account,
    brokerSymbols,
    scannedFeeds,
    feedSymbolMap,
    brokerSymbolMap,
    dialogOpen,
    dukaDir,
    discoverTerminals,
    pickStoredTerminal,
    loadAccounts,
    loadTerminals,
    openSourceDialog,
    chooseSource,
    chooseTerminalAt,
    chooseAccountId,
    rememberExport,
  }
}
