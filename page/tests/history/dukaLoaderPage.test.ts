import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import DukaLoaderPage from '../../src/history/DukaLoaderPage.vue'
import type { DukaCoverage, JobStatus } from '../../src/instruments/dukaRecords'
import { i18nInstance } from '../../src/i18n/localeSetup'

const host = vi.hoisted(() => ({
  calls: [] as Array<{ name: string; args: Record<string, unknown> }>,
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
  messages: [] as string[],
}))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ name, args })
    const answer = host.answers[name]
    if (!answer) throw `Command ${name} not found`
    return answer(args)
  }),
}))

vi.mock('../../src/host/dialog', () => ({
  message: vi.fn(async (text: string) => void host.messages.push(text)),
  confirm: vi.fn(async () => true),
  save: vi.fn(async () => null),
}))

const empty: DukaCoverage = { hours_cached: 0, hours_with_data: 0, bytes_on_disk: 0, first_unix: null, last_unix: null }
const H = 1_709_546_400
const job = (id: number, status: JobStatus['status']): JobStatus => ({
  id,
  symbol: 'EURUSD',
  kind: 'ticks',
  status,
  total_hours: 2,
  done_hours: 1,
  ticks: 0,
  bytes: 0,
  cur_unix: H,
  error: '',
  cached_hours: 0,
})

let wrapper: VueWrapper | null = null
const sent = (name: string) => host.calls.filter((c) => c.name === name).map((c) => c.args)

async function mountPage() {
  wrapper = mount(DukaLoaderPage, { global: { plugins: [i18nInstance] } })
  await flushPromises()
  return wrapper
}

beforeEach(() => {
  Object.assign(host, { calls: [], messages: [] })
  host.answers = {
    duka_progress: () => [],
    duka_coverage: (args) => (args.symbol === 'EURUSD' && args.kind === 'ticks' ? { ...empty, hours_with_data: 1, bytes_on_disk: 2048, first_unix: H, last_unix: H } : empty),
  }
  localStorage.clear()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  localStorage.clear()
})

describe('DukaLoaderPage', () => {
  it('without a folder warns, reads no coverage and leaves only the download buttons', async () => {
    const w = await mountPage()
    expect(w.find('[data-testid="no-dir"]').exists()).toBe(true)
    expect(w.find('[data-testid="check-all"]').exists()).toBe(false)
    expect(sent('duka_coverage')).toEqual([])
    expect(sent('duka_progress')).toHaveLength(1)
    const eurusd = w.get('[data-symbol="EURUSD"]')
    expect(eurusd.get('[data-testid="row-csv"]').attributes('disabled')).toBeDefined()
    expect(eurusd.get('[data-testid="row-download"]').attributes('disabled')).toBeUndefined()
  })

  it('reads both kinds of every instrument once at mount, by their storage names', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    localStorage.setItem('lrv.duka.groupFilter', 'bonds')
    const w = await mountPage()
    const coverage = sent('duka_coverage')
    expect(coverage).toHaveLength(210)
    expect(coverage).toContainEqual({ symbol: 'BRENTCMDUSD', destDir: '/cache', kind: 'm1' })
    expect(coverage).toContainEqual({ symbol: 'CRMUSUSD', destDir: '/cache', kind: 'ticks' })
    expect((w.get('[data-testid="group-filter"]').element as HTMLSelectElement).value).toBe('all')
    expect(w.findAll('[data-testid="group-label"]')).toHaveLength(9)
    const eurusd = w.get('[data-symbol="EURUSD"]')
    expect(eurusd.get('[data-testid="cell-ticks"]').text()).toBe('2024-03-04 — 2024-03-04')
    expect(eurusd.get('[data-testid="cell-size"]').text()).toBe('2.0 KB')
    expect(eurusd.get('[data-testid="row-clear"]').attributes('disabled')).toBeUndefined()
  })

  it('re-queues what the check found and shows the queue', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    localStorage.setItem('lrv.duka.threads', '40')
    host.answers.duka_check_dir = () => ({
      broken: [
        { feed: 'EURUSD', kind: 'ticks', unix: H, removed: true },
        { feed: 'LEGACY', kind: 'ticks', unix: H, removed: true },
      ],
      checked: 9,
    })
    host.answers.duka_enqueue = () => ({ id: 5 })
    const w = await mountPage()
    host.answers.duka_progress = () => [job(5, 'running')]
    await w.get('[data-testid="check-all"]').trigger('click')
    await flushPromises()
    expect(sent('duka_check_dir')).toEqual([{ destDir: '/cache', onlyFeed: null }])
    expect(sent('duka_enqueue')).toEqual([
      { symbol: 'EURUSD', point: 100000, fromUnix: H, toUnix: H + 3600 - 1, destDir: '/cache', threads: 16, kind: 'ticks', crypto: false },
      { symbol: 'LEGACY', point: 1000, fromUnix: H, toUnix: H + 3600 - 1, destDir: '/cache', threads: 16, kind: 'ticks', crypto: false },
    ])
    const hour = new Date(H * 1000).toISOString().slice(0, 16).replace('T', ' ')
    expect(host.messages).toEqual([`Broken: 2 of 9. Queued for re-download: 2.\nEURUSD ticks ${hour}\nLEGACY ticks ${hour}`])
    expect(w.find('[data-testid="queue-panel"]').exists()).toBe(true)
    expect(w.get('[data-testid="queue-toggle"]').text()).toContain('Queue (1)')
  })

  it('checks one instrument by its feed folder and reports a clean cache', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    host.answers.duka_check_dir = () => ({ broken: [], checked: 48 })
    const w = await mountPage()
    await w.get('[data-symbol="EURUSD"] [data-testid="row-check"]').trigger('click')
    await flushPromises()
    expect(sent('duka_check_dir')).toEqual([{ destDir: '/cache', onlyFeed: 'EURUSD' }])
    expect(host.messages).toEqual(['Checked 48 files. No broken files found.'])
    expect(w.find('[data-testid="queue-panel"]').exists()).toBe(false)
  })
})
