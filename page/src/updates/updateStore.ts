// The program's self-update through the host's updater: check, download and install with
// progress, restart, and the automatic update at start. One instance for the whole page; the
// automatic-update flag is read when the module loads.
import { readonly, ref } from 'vue'
import { takeChannel } from '../host/channel'
import { restart } from '../host/process'
import { checkUpdate, downloadAndInstall, type FoundUpdate, type UpdateEvent } from '../host/updater'
import { errorText } from '../kit/errorText'
import { createPoll } from '../kit/poll'
import { storedBool } from '../kit/storedSettings'
import { applyUpdateEvent, NO_PROGRESS, type DownloadProgress } from './updateProgress'

export type UpdateState = 'idle' | 'checking' | 'available' | 'downloading' | 'ready' | 'error'

export interface AvailableUpdate {
  version: string
  notes: string | null
}

const EVENT_POLL_MS = 200

const auto = storedBool('lrv.updates.auto', true)
const state = ref<UpdateState>('idle')
const available = ref<AvailableUpdate | null>(null)
const error = ref('')
const progress = ref<number | null>(null)
const upToDate = ref(false)
let pending: FoundUpdate | null = null

export const autoUpdate = readonly(auto)
export const updateState = readonly(state)
export const availableUpdate = readonly(available)
export const updateError = readonly(error)
export const updateProgress = readonly(progress)
export const updateUpToDate = readonly(upToDate)

export function setAutoUpdate(on: boolean): void {
  auto.value = on
}

// True when an update is available. Refused while a check or a download runs, and in "ready":
// the update is installed, and a check there would offer the same version again.
export async function checkForUpdate(): Promise<boolean> {
  if (state.value === 'checking' || state.value === 'downloading' || state.value === 'ready') return false
  state.value = 'checking'
  error.value = ''
  upToDate.value = false
  try {
    const found = await checkUpdate()
    if (found) {
      pending = found
      available.value = { version: found.version ?? '', notes: found.notes ?? null }
      state.value = 'available'
      return true
    }
    pending = null
    available.value = null
    state.value = 'idle'
    upToDate.value = true
    return false
  } catch (e) {
    state.value = 'error'
    error.value = errorText(e)
    return false
  }
}

function channelNumber(): number {
  return Math.floor(Math.random() * 2 ** 31)
}

// Downloads and installs the pending update; refused while a check or a download runs.
export async function installUpdate(): Promise<void> {
  const update = pending
  if (!update || state.value === 'downloading' || state.value === 'checking') return
  state.value = 'downloading'
  error.value = ''
  progress.value = null
  let seen: DownloadProgress = NO_PROGRESS
  const apply = (events: UpdateEvent[]) => {
    for (const e of events) seen = applyUpdateEvent(seen, e)
    progress.value = seen.percent
  }
  const channel = channelNumber()
  // Each answer hands over events the host no longer holds, so every answer is applied, in
  // order: the last take waits for the one in flight.
  let inFlight: Promise<void> = Promise.resolve()
  const events = createPoll(() => (inFlight = takeChannel<UpdateEvent>(channel).then(apply)), EVENT_POLL_MS)
  events.start()
  let failure: string | null = null
  try {
    await downloadAndInstall(update.rid, channel)
  } catch (e) {
    failure = errorText(e)
  }
  events.stop()
  await inFlight.catch(() => undefined)
  apply(await takeChannel<UpdateEvent>(channel).catch(() => []))
  if (failure === null) {
    state.value = 'ready'
  } else {
    state.value = 'error'
    error.value = failure
  }
}

// Starts the program anew; a restart that fails leaves its text in `updateError`.
export async function restartApp(): Promise<void> {
  try {
    await restart()
  } catch (e) {
    error.value = errorText(e)
  }
}

// With automatic updates on: check, and install what the check found. Restarting is the user's.
export async function autoUpdateOnStart(): Promise<void> {
  if (auto.value && (await checkForUpdate())) await installUpdate()
}
