// The core's download queue as the page shows it: read at mount, polled while a job is pending or
// running, and the queue panel's actions.
import { ref } from 'vue'
import { message } from '../host/dialog'
import { createPoll } from '../kit/poll'
import { errorText } from '../kit/errorText'
import {
  dukaCancel,
  dukaCancelAll,
  dukaClearFinished,
  dukaProgress,
  dukaRemoveJob,
  dukaReorder,
  dukaResumeJob,
} from '../instruments/dukaCommands'
import type { JobStatus } from '../instruments/dukaRecords'
import { hasActiveJob } from './queueRows'
import { useAlive } from '../kit/viewAlive'

const QUEUE_POLL_MS = 600

const ignore = () => undefined

// `onIdle` runs once each time a poll finds the queue idle (no job pending or running).
export function useDownloadQueue(onIdle: () => void) {
  const queueJobs = ref<JobStatus[]>([])
  const queueShown = ref(false)
  const alive = useAlive()

  // Set when a job was queued or resumed while a read was in flight: that read may predate it, so
  // an idle answer from it does not end the poll.
  let kicked = false

  const poll = createPoll(async (current) => {
    kicked = false
    let jobs: JobStatus[]
    try {
      jobs = await dukaProgress()
    } catch {
      return false
    }
    if (!current()) return
    queueJobs.value = jobs
    if (hasActiveJob(jobs) || kicked) return
    onIdle()
    return false
  }, QUEUE_POLL_MS)

  // A running poll goes on rather than restarting, so one read at most is in flight.
  function startQueuePoll(): void {
    if (!alive()) return
    if (poll.running()) kicked = true
    else poll.start()
  }

  function showAndPoll(): void {
    if (!alive()) return
    queueShown.value = true
    startQueuePoll()
  }

  // A running poll shows the change itself.
  async function readQueue(): Promise<void> {
    if (poll.running()) return
    try {
      const jobs = await dukaProgress()
      if (alive()) queueJobs.value = jobs
    } catch {
      // the list keeps its content
    }
  }

  // The first read: an active job shows the panel and starts the poll.
  async function loadQueue(): Promise<void> {
    try {
      const jobs = await dukaProgress()
      if (!alive()) return
      queueJobs.value = jobs
      if (hasActiveJob(jobs)) showAndPoll()
    } catch {
      // nothing shown
    }
  }

  // A running poll shows what the core did.
  const cancelCurrent = () => dukaCancel().then(ignore, ignore)
  const cancelAll = () => dukaCancelAll().then(ignore, ignore)

  async function clearFinished() {
    await dukaClearFinished().catch(ignore)
    await readQueue()
  }

  async function resumeJob(id: number, destDir: string) {
    try {
      await dukaResumeJob(id, destDir)
      startQueuePoll()
    } catch (e) {
      if (alive()) void message(errorText(e))
    }
  }

  async function removeJob(id: number) {
    await dukaRemoveJob(id).catch(ignore)
    await readQueue()
  }

  async function reorderJob(id: number, toIndex: number) {
    await dukaReorder(id, toIndex).catch(ignore)
    await readQueue()
  }

  return {
    queueJobs,
    queueShown,
    startQueuePoll,
    showAndPoll,
    loadQueue,
    cancelCurrent,
    cancelAll,
    clearFinished,
    resumeJob,
    removeJob,
    reorderJob,
  }
}
