// The import dialog of the history page, made once by the page and living as long as it: the
// dialog's fields, and the start and watch of an import into a custom symbol.
import { computed, ref, shallowRef, watch, type Ref } from 'vue'
import { message } from '../host/dialog'
import { translate } from '../i18n/localeSetup'
import { errorText } from '../kit/errorText'
import { readStored } from '../kit/localStore'
import { storedString } from '../kit/storedSettings'
import { coverageCell, coverageEntry, kindHasData, type CoverageMap } from './coverage'
import { dstOrUs } from './csvExport'
import type { DownloadKind } from '../instruments/dukaRecords'
import { storedDigitsField } from './digitsField'
import { DEFAULT_GROUP, doneTone, hasImportData, importArgs, importRange } from './historyImport'
import { mt5ImportHistory } from './importCommands'
import { ownRunText, terminalHolder, type TerminalHolder } from '../terminal/ownRuns'
import { createImportWatch, type WatchEnd } from './importWatch'
import type { CatalogInstrument } from '../instruments/instrumentCatalog'
import type { ScriptLaunch } from '../terminal/testerRecords'
import { useImportTarget } from './useImportTarget'
import { useAlive } from '../kit/viewAlive'

export type StatusTone = 'running' | 'ok' | 'warning' | 'error'

export interface ImportPageParts {
  destDir: Readonly<Ref<string>>
  coverage: CoverageMap
  refreshCoverage: (i: CatalogInstrument, kind: DownloadKind) => Promise<void>
}

export function useHistoryImport(page: ImportPageParts) {
  const alive = useAlive()
  const instrument = shallowRef<CatalogInstrument | null>(null)
  const open = ref(false)
  const importing = ref(false)
  const target = useImportTarget({ instrument, importing })
  const digitsField = storedDigitsField('lrv.duka.mt5digits')
  const form = {
    group: storedString('lrv.duka.mt5group', DEFAULT_GROUP),
    suffix: storedString('lrv.duka.mt5prefix', '.lrv'),
    digits: digitsField.text,
    kind: ref<DownloadKind>('m1'),
    from: ref(''),
    to: ref(''),
    gmt: ref('2'),
    dst: ref('us'),
    force: ref(false),
  }
  const status = ref('')
  const statusTone = ref<StatusTone>('running')
  // raised by every start, abort and close; the steps of an earlier start stop
  let importGen = 0
  let checking = false
  const watcher = createImportWatch()

  // A symbol export's terminal runs meanwhile; it ends before the import may start one.
  const canRun = computed(
    () =>
      !importing.value &&
      target.chosenTerminal.value !== null &&
      !target.terminalIsRunning.value &&
      !target.symbols.exporting.value,
  )

  function setStatus(text: string, tone: StatusTone) {
    status.value = text
    statusTone.value = tone
  }

  async function loadImportRange(i: CatalogInstrument, kind: DownloadKind) {
    await page.refreshCoverage(i, kind)
    if (!alive() || !open.value || instrument.value !== i || form.kind.value !== kind) return
    const cell = coverageCell(coverageEntry(page.coverage, i, kind))
    form.from.value = cell.has ? cell.first : ''
    form.to.value = cell.has ? cell.last : ''
  }

  function openImportDialog(i: CatalogInstrument) {
    instrument.value = i
    form.kind.value = kindHasData(page.coverage, i, 'm1') ? 'm1' : 'ticks'
    digitsField.start(i)
    form.gmt.value = readStored('lrv.duka.gmt') ?? '2'
    form.dst.value = dstOrUs(readStored('lrv.duka.dst') ?? '')
    form.force.value = false
    setStatus('', 'running')
    open.value = true
    void loadImportRange(i, form.kind.value)
    void target.opened()
  }

  function endImport(text: string) {
    importGen += 1
    watcher.stop()
    if (!importing.value) return
    importing.value = false
    setStatus(text, 'warning')
  }

  // The user's stop: the terminal is neither closed nor told.
  function abortImport() {
    endImport(translate('duka.mt5Aborted'))
  }

  // Closing while an import starts or is watched ends it as "Abort" does.
  function closeImportDialog() {
    endImport(translate('duka.mt5Aborted'))
    open.value = false
    target.closed()
  }

  function watchEnded(end: WatchEnd) {
    importing.value = false
    if (end.kind !== 'done') {
      const text = translate('duka.mt5Aborted')
      setStatus(text, 'warning')
      void message(text, { kind: 'warning' })
      return
    }
    const msg = end.status.message
    const tone = doneTone(end.status)
    setStatus(msg, tone)
    if (tone === 'ok') void message(translate('duka.mt5Done', { msg }))
    else void message(translate('duka.mt5Error', { msg }), { kind: tone })
    // the custom symbol exists once the script got as far as writing ticks
    if (msg.startsWith('OK')) void target.reloadAfterImport()
  }

  async function runImport() {
    const i = instrument.value
    const terminal = target.chosenTerminal.value
    if (!i || !terminal || importing.value || checking) return
    const exe = terminal.terminal_exe
    if (!exe) return void message(translate('duka.mt5NoTerminal'))
    const destDir = page.destDir.value
    if (!destDir) return void message(translate('duka.noDirSet'))
    const gen = ++importGen
    const current = () => alive() && gen === importGen
    checking = true
    let holder: TerminalHolder | null
    try {
      holder = await terminalHolder(exe)
    } finally {
      checking = false
    }
    if (!current()) return
    if (holder !== null) {
      // a terminal busy with a run of ours (a test or a script run) is that run's, never one to close
      const own = ownRunText(holder)
      target.foundRunning(own)
      return void message(translate(own ?? 'duka.mt5CloseTerminal'))
    }
    importing.value = true
    const kind = form.kind.value
    await page.refreshCoverage(i, kind)
    if (!current()) return
    const entry = coverageEntry(page.coverage, i, kind)
    const range = hasImportData(entry) ? importRange(form.from.value, form.to.value, entry) : null
    if (!range) {
      importing.value = false
      return void message(translate(hasImportData(entry) ? 'duka.badRange' : 'duka.exportNoData'))
    }
    setStatus(translate('duka.mt5Starting'), 'running')
    let launch: ScriptLaunch
    try {
      launch = await mt5ImportHistory(
        importArgs({
          instrument: i,
          terminalExe: exe,
          dataDir: terminal.data_dir,
          destDir,
          suffix: form.suffix.value,
          group: form.group.value,
          reference: target.reference.value,
          digitsText: form.digits.value,
          kind,
          range,
          gmtText: form.gmt.value,
          dst: form.dst.value,
          force: form.force.value,
          account: target.account.value,
        }),
      )
    } catch (error) {
      if (!current()) return
      importing.value = false
      // the core refuses before it touches a file or the terminal; its reason stays in the dialog
      const text = errorText(error)
      setStatus(text, 'error')
      return void message(text, { kind: 'error' })
    }
    if (!current()) return
    setStatus(translate('duka.mt5Importing'), 'running')
    // the launch's start names the run: the watch reads that run's done file alone
    watcher.start(
      launch.started_at_ms,
      exe,
      {
        stage: (text) => setStatus(`${translate('duka.mt5Importing')} — ${text}`, 'running'),
        end: watchEnded,
      },
      { pid: launch.pid, dataDir: terminal.data_dir },
    )
  }

  watch(form.kind, (kind) => {
    if (open.value && instrument.value) void loadImportRange(instrument.value, kind)
  })

  return {
    target,
    instrument,
    open,
    form,
    typeDigits: digitsField.type,
    importing,
    status,
    statusTone,
    canRun,
    openImportDialog,
    closeImportDialog,
    abortImport,
    runImport,
  }
}

export type HistoryImport = ReturnType<typeof useHistoryImport>
