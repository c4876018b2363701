import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import type { JobStatus } from '../../src/instruments/dukaRecords'
import { useDownloadQueue } from '../../src/history/useDownloadQueue'

interface Pending {
  resolve(jobs: JobStatus[]): void
  reject(error: string): void
}

const host = vi.hoisted(() => ({
  progress: [] as Pending[],
  inFlight: 0,
  most: 0,
  calls: [] as string[],
  messages: [] as string[],
}))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn((name: string) => {
    host.calls.push(name)
    if (name !== 'duka_progress') return name === 'duka_resume_job' ? Promise.reject('no such job') : Promise.resolve(true)
    host.inFlight += 1
    host.most = Math.max(host.most, host.inFlight)
    return new Promise<JobStatus[]>((resolve, reject) => {
      host.progress.push({
        resolve: (jobs) => {
          host.inFlight -= 1
          resolve(jobs)
        },
        reject: (e) => {
          host.inFlight -= 1
          reject(e)
        },
      })
    })
  }),
}))

vi.mock('../../src/host/dialog', () => ({
  message: vi.fn(async (text: string) => void host.messages.push(text)),
}))

const job = (id: number, status: JobStatus['status']): JobStatus => ({
  id,
  symbol: 'EURUSD',
  kind: 'ticks',
  status,
  total_hours: 10,
  done_hours: 3,
  ticks: 0,
  bytes: 0,
  cur_unix: 0,
  error: '',
  cached_hours: 0,
})

function answer(jobs: JobStatus[]) {
  const next = host.progress.shift()
  if (!next) throw new Error('no duka_progress in flight')
  next.resolve(jobs)
}

const progressCalls = () => host.calls.filter((c) => c === 'duka_progress').length

function setUp() {
  const scope = effectScope()
  const idle = vi.fn()
  const queue = scope.run(() => useDownloadQueue(idle))!
  return { scope, idle, queue }
}

beforeEach(() => {
  vi.useFakeTimers()
  Object.assign(host, { progress: [], inFlight: 0, most: 0, calls: [], messages: [] })
})

afterEach(() => vi.useRealTimers())

describe('queue poll', () => {
  it('keeps one slow duka_progress in flight and reads the coverage once when the queue goes idle', async () => {
    const { scope, idle, queue } = setUp()
    const loading = queue.loadQueue()
    answer([job(1, 'running')])
    await loading
    expect(queue.queueShown.value).toBe(true)

    await vi.advanceTimersByTimeAsync(10_000)
    expect(progressCalls()).toBe(2)
    answer([job(1, 'running')])
    await vi.advanceTimersByTimeAsync(599)
    expect(progressCalls()).toBe(2)
    await vi.advanceTimersByTimeAsync(1)
    expect(progressCalls()).toBe(3)

    // a job queued while a read is in flight: the read's idle answer does not end the poll
    queue.startQueuePoll()
    answer([job(1, 'done')])
    await vi.advanceTimersByTimeAsync(600)
    expect(idle).not.toHaveBeenCalled()
    answer([job(1, 'done'), job(2, 'done')])
    await vi.advanceTimersByTimeAsync(10_000)
    expect(idle).toHaveBeenCalledTimes(1)
    expect(queue.queueJobs.value.map((j) => j.id)).toEqual([1, 2])
    expect(progressCalls()).toBe(4)
    expect(host.most).toBe(1)
    scope.stop()
  })

  it('stops on a failed read and keeps the list', async () => {
    const { scope, idle, queue } = setUp()
    queue.startQueuePoll()
    await vi.advanceTimersByTimeAsync(0)
    answer([job(1, 'pending')])
    await vi.advanceTimersByTimeAsync(600)
    host.progress.shift()!.reject('host gone')
    await vi.advanceTimersByTimeAsync(5000)
    expect(progressCalls()).toBe(2)
    expect(queue.queueJobs.value.map((j) => j.status)).toEqual(['pending'])
    expect(idle).not.toHaveBeenCalled()
    scope.stop()
  })

  it('writes nothing and reads no coverage from an answer that comes after the view is gone', async () => {
    const { scope, idle, queue } = setUp()
    queue.startQueuePoll()
    await vi.advanceTimersByTimeAsync(0)
    scope.stop()
    answer([job(1, 'done')])
    await vi.advanceTimersByTimeAsync(5000)
    expect(queue.queueJobs.value).toEqual([])
    expect(idle).not.toHaveBeenCalled()
    queue.startQueuePoll()
    await vi.advanceTimersByTimeAsync(5000)
    expect(progressCalls()).toBe(1)
  })

  it('shows finished jobs at mount without polling', async () => {
    const { scope, queue } = setUp()
    const loading = queue.loadQueue()
    answer([job(1, 'done'), job(2, 'cancelled'), job(3, 'error'), job(4, 'stopped')])
    await loading
    await vi.advanceTimersByTimeAsync(5000)
    expect(queue.queueJobs.value).toHaveLength(4)
    expect(queue.queueShown.value).toBe(false)
    expect(progressCalls()).toBe(1)
    scope.stop()
  })

  it('reads the list after a removal only when no poll runs, and shows a failed resume', async () => {
    const { scope, queue } = setUp()
    const removing = queue.removeJob(3)
    await vi.advanceTimersByTimeAsync(0)
    answer([])
    await removing
    expect(host.calls).toEqual(['duka_remove_job', 'duka_progress'])

    await queue.resumeJob(3, '/cache')
    expect(host.messages).toEqual(['no such job'])
    expect(progressCalls()).toBe(1)
    scope.stop()
  })
})
