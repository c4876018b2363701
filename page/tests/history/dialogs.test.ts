import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import ClearDialog from '../../src/history/ClearDialog.vue'
import { coverageKey } from '../../src/history/coverage'
import CsvDialog from '../../src/history/CsvDialog.vue'
import DownloadDialog from '../../src/history/DownloadDialog.vue'
import type { DukaCoverage } from '../../src/instruments/dukaRecords'
import { catalogInstruments, type CatalogInstrument } from '../../src/instruments/instrumentCatalog'
import { i18nInstance } from '../../src/i18n/localeSetup'

const host = vi.hoisted(() => ({
  calls: [] as Array<{ name: string; args: Record<string, unknown> }>,
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
  messages: [] as string[],
  confirms: [] as string[],
  confirmAnswer: true,
  savePath: null as string | null,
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
  confirm: vi.fn(async (text: string) => {
    host.confirms.push(text)
    return host.confirmAnswer
  }),
  save: vi.fn(async () => host.savePath),
}))

const MAR4 = 1_709_510_400
const byDuka = (duka: string) => catalogInstruments.find((i) => i.duka === duka)!
const cov = (first: number | null, last: number | null, withData = 5): DukaCoverage => ({
  hours_cached: 10,
  hours_with_data: withData,
  bytes_on_disk: 500,
  first_unix: first,
  last_unix: last,
})

function deferred<T>() {
  let resolve!: (v: T) => void
  const promise = new Promise<T>((r) => (resolve = r))
  return { promise, resolve }
}

const sent = (name: string) => host.calls.filter((c) => c.name === name).map((c) => c.args)

beforeEach(() => {
  Object.assign(host, { calls: [], answers: {}, messages: [], confirms: [], confirmAnswer: true, savePath: null })
  localStorage.clear()
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(new Date('2025-06-15T10:30:00Z'))
})

afterEach(() => {
  vi.useRealTimers()
  localStorage.clear()
})

function mountDownload(coverage = new Map<string, DukaCoverage>(), destDir = '/cache', instrument = byDuka('EURUSD')) {
  return mount(DownloadDialog, {
    props: { instrument, coverage, destDir, threads: 3, kind: 'ticks' as const, 'onUpdate:kind': () => undefined },
    global: { plugins: [i18nInstance] },
  })
}

describe('DownloadDialog', () => {
  const from = (w: ReturnType<typeof mountDownload>) => (w.get('[data-testid="date-from"]').element as HTMLInputElement).value

  it('opens on the year preset and recomputes "Download new" when the kind changes', async () => {
    const coverage = new Map([[coverageKey('EURUSD', 'm1'), cov(MAR4, MAR4 + 86400)]])
    const w = mountDownload(coverage)
    expect(from(w)).toBe('2024-06-15')
    await w.get('[data-testid="preset-new"]').trigger('click')
    expect(from(w)).toBe('2003-01-01')
    await w.setProps({ kind: 'm1' })
    expect(from(w)).toBe('2024-03-05')
    expect((w.get('[data-testid="date-to"]').element as HTMLInputElement).value).toBe('2025-06-14')
  })

  it('takes the detected first quote as the start only under "All history"', async () => {
    host.answers.duka_first_quote = () => 1_104_537_600
    const w = mountDownload(new Map(), '/cache', byDuka('USA30.IDX/USD'))
    await w.get('[data-testid="detect"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="first-quote"]').text()).toBe('2005-01-01')
    expect(from(w)).toBe('2024-06-15')
    await w.get('[data-testid="preset-all"]').trigger('click')
    await w.get('[data-testid="detect"]').trigger('click')
    await flushPromises()
    expect(from(w)).toBe('2005-01-01')
    expect(sent('duka_first_quote')).toEqual([
      { symbol: 'USA30IDXUSD', kind: 'ticks', crypto: false },
      { symbol: 'USA30IDXUSD', kind: 'ticks', crypto: false },
    ])
    host.answers.duka_first_quote = () => null
    await w.get('[data-testid="detect"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="first-quote"]').text()).toBe('no data')
  })

  it('stops a running detection when the dialog closes, and only then', async () => {
    const probe = deferred<number | null>()
    host.answers.duka_first_quote = () => probe.promise
    host.answers.duka_first_quote_cancel = () => true
    const done = mountDownload()
    await done.get('[data-testid="detect"]').trigger('click')
    probe.resolve(null)
    await flushPromises()
    done.unmount()
    expect(sent('duka_first_quote_cancel')).toEqual([])

    const running = deferred<number | null>()
    host.answers.duka_first_quote = () => running.promise
    const w = mountDownload()
    await w.get('[data-testid="detect"]').trigger('click')
    expect(w.get('[data-testid="first-quote"]').text()).toBe('…')
    w.unmount()
    expect(sent('duka_first_quote_cancel')).toEqual([{}])
    expect(sent('duka_cancel')).toEqual([])
    running.resolve(1_104_537_600)
    await flushPromises()
  })

  it('keeps both enqueue buttons disabled from the click until the answer', async () => {
    const answer = deferred<{ id: number }>()
    host.answers.duka_enqueue = () => answer.promise
    const w = mountDownload()
    await w.get('[data-testid="add-to-queue"]').trigger('click')
    await nextTick()
    expect(w.get('[data-testid="add-to-queue"]').attributes('disabled')).toBeDefined()
    expect(w.get('[data-testid="resync"]').attributes('disabled')).toBeDefined()
    await w.get('[data-testid="resync"]').trigger('click')
    answer.resolve({ id: 1 })
    await flushPromises()
    expect(sent('duka_enqueue')).toEqual([
      { symbol: 'EURUSD', point: 100000, fromUnix: 1_718_409_600, toUnix: 1_749_945_599, destDir: '/cache', threads: 3, kind: 'ticks', crypto: false },
    ])
    expect(w.emitted('queued')).toHaveLength(1)
    expect(w.get('[data-testid="add-to-queue"]').attributes('disabled')).toBeUndefined()
  })

  it('asks the first quote of the chosen kind and tells the core a crypto instrument trades every day', async () => {
    host.answers.duka_first_quote = () => 1_104_537_600
    host.answers.duka_enqueue = () => ({ id: 1 })
    const w = mountDownload(new Map(), '/cache', byDuka('BTCUSD'))
    await w.setProps({ kind: 'm1' })
    await w.get('[data-testid="detect"]').trigger('click')
    await flushPromises()
    expect(sent('duka_first_quote')).toEqual([{ symbol: 'BTCUSD', kind: 'm1', crypto: true }])
    // The other kind starts on its own date: what was found for M1 no longer shows.
    await w.setProps({ kind: 'ticks' })
    expect(w.get('[data-testid="first-quote"]').text()).toBe('—')
    await w.get('[data-testid="add-to-queue"]').trigger('click')
    await flushPromises()
    expect(sent('duka_enqueue')[0]).toMatchObject({ symbol: 'BTCUSD', point: 10, kind: 'ticks', crypto: true })
  })

  it('tells the core a US stock trades in its session, for the probe and the download', async () => {
    host.answers.duka_first_quote = () => 1_483_228_800
    host.answers.duka_enqueue = () => ({ id: 1 })
    const w = mountDownload(new Map(), '/cache', byDuka('AAPL.US/USD'))
    await w.get('[data-testid="detect"]').trigger('click')
    await flushPromises()
    expect(sent('duka_first_quote')).toEqual([{ symbol: 'AAPLUSUSD', kind: 'ticks', crypto: false, stock: true }])
    await w.get('[data-testid="add-to-queue"]').trigger('click')
    await flushPromises()
    expect(sent('duka_enqueue')[0]).toMatchObject({ symbol: 'AAPLUSUSD', crypto: false, stock: true })
  })

  it('shows the refusal of a feed that answers web pages instead of "no data"', async () => {
    host.answers.duka_first_quote = () => Promise.reject('the feed refused the download: a web page instead of the file (HTTP 200)')
    const w = mountDownload()
    await w.get('[data-testid="detect"]').trigger('click')
    await flushPromises()
    expect(w.get('[data-testid="first-quote"]').text()).toBe('the feed refused the download: a web page instead of the file (HTTP 200)')
  })

  it('refuses without a folder or a range, and shows a failed enqueue', async () => {
    const noDir = mountDownload(new Map(), '')
    await noDir.get('[data-testid="add-to-queue"]').trigger('click')
    const w = mountDownload()
    await w.get('[data-testid="date-from"]').setValue('2025-06-15')
    await w.get('[data-testid="resync"]').trigger('click')
    await w.get('[data-testid="date-from"]').setValue('2025-06-01')
    host.answers.duka_enqueue = () => Promise.reject('empty date range')
    await w.get('[data-testid="add-to-queue"]').trigger('click')
    await flushPromises()
    expect(host.messages).toEqual(['Download folder not set (Settings → Dukascopy)', 'Invalid date range', 'empty date range'])
    expect(w.emitted('queued')).toBeUndefined()
    expect(sent('duka_enqueue')).toHaveLength(1)
  })
})

function mountCsv(coverage: Map<string, DukaCoverage>, instrument: CatalogInstrument = byDuka('XAUUSD')) {
  const refresh = vi.fn(async () => undefined)
  const w = mount(CsvDialog, {
    props: { instrument, coverage, destDir: '/cache', refresh },
    global: { plugins: [i18nInstance] },
  })
  return { w, refresh }
}

describe('CsvDialog', () => {
  const ticksOnly = () => new Map([[coverageKey('XAUUSD', 'ticks'), cov(MAR4, MAR4 + 3600)]])

  it('exports with the instrument digits for 0 and sends nothing when the save dialog is cancelled', async () => {
    localStorage.setItem('lrv.duka.csvdigits.XAUUSD', '0')
    localStorage.setItem('lrv.duka.gmt', '3')
    localStorage.setItem('lrv.duka.dst', '')
    host.answers.duka_export_csv = () => 7
    const { w, refresh } = mountCsv(ticksOnly())
    expect(w.get('[data-testid="csv-kind-m1"]').attributes('disabled')).toBeDefined()
    expect((w.get('[data-testid="csv-dst"]').element as HTMLSelectElement).value).toBe('us')
    await w.get('[data-testid="csv-export"]').trigger('click')
    await flushPromises()
    expect(refresh).toHaveBeenCalledWith(byDuka('XAUUSD'), 'ticks')
    expect(sent('duka_export_csv')).toEqual([])
    expect(w.emitted('close')).toBeUndefined()

    host.savePath = '/home/u/Documents/x.csv'
    await w.get('[data-testid="csv-to"]').setValue('')
    await w.get('[data-testid="csv-export"]').trigger('click')
    await flushPromises()
    expect(sent('duka_export_csv')).toEqual([
      {
        symbol: 'XAUUSD',
        destDir: '/cache',
        outFile: '/home/u/Documents/x.csv',
        fromUnix: MAR4,
        toUnix: MAR4 + 7200,
        digits: 3,
        kind: 'ticks',
        gmtOffset: 3,
        dst: 'us',
      },
    ])
    expect(host.messages).toEqual(['Exported 7'])
    expect(w.emitted('close')).toHaveLength(1)
  })

  it.each([
    ['nothing stored', null, '3', 3],
    ['a stored value', '4', '4', 4],
    ['a stored empty field', '', '', 3],
  ])("starts the digits with %s as it is and exports with them", async (_, stored, field, digits) => {
    if (stored !== null) localStorage.setItem('lrv.duka.csvdigits.XAUUSD', stored)
    host.answers.duka_export_csv = () => 1
    host.savePath = '/home/u/Documents/x.csv'
    const { w } = mountCsv(ticksOnly())
    expect((w.get('[data-testid="csv-digits"]').element as HTMLInputElement).value).toBe(field)
    await w.get('[data-testid="csv-export"]').trigger('click')
    await flushPromises()
    expect(sent('duka_export_csv')).toMatchObject([{ digits }])
    expect(localStorage.getItem('lrv.duka.csvdigits.XAUUSD')).toBe(stored)
  })

  it('stores the digits the user types for that instrument only', async () => {
    const { w } = mountCsv(ticksOnly())
    await w.get('[data-testid="csv-digits"]').setValue('6')
    expect(localStorage.getItem('lrv.duka.csvdigits.XAUUSD')).toBe('6')
    expect(localStorage.getItem('lrv.duka.csvdigits')).toBeNull()
    w.unmount()
    // Another instrument starts at its own digits and exports with them.
    host.answers.duka_export_csv = () => 1
    host.savePath = '/home/u/Documents/x.csv'
    const eur = mountCsv(new Map([[coverageKey('EURUSD', 'ticks'), cov(MAR4, MAR4 + 3600)]]), byDuka('EURUSD'))
    expect((eur.w.get('[data-testid="csv-digits"]').element as HTMLInputElement).value).toBe('5')
    await eur.w.get('[data-testid="csv-export"]').trigger('click')
    await flushPromises()
    expect(sent('duka_export_csv')).toMatchObject([{ symbol: 'EURUSD', digits: 5 }])
  })

  it('says when the kind has no data after the refresh', async () => {
    const { w } = mountCsv(new Map([[coverageKey('XAUUSD', 'ticks'), cov(null, null, 0)]]))
    await w.get('[data-testid="csv-export"]').trigger('click')
    await flushPromises()
    expect(host.messages).toEqual(['No downloaded data to export.'])
  })
})

describe('ClearDialog', () => {
  const coverage = () =>
    new Map([
      [coverageKey('BRENT.CMD/USD', 'ticks'), cov(MAR4, MAR4 + 86400)],
      [coverageKey('BRENT.CMD/USD', 'm1'), cov(MAR4 - 86400, MAR4)],
    ])
  const mountClear = () =>
    mount(ClearDialog, {
      props: { instrument: byDuka('BRENT.CMD/USD'), coverage: coverage(), destDir: '/cache' },
      global: { plugins: [i18nInstance] },
    })

  it('sends a range with both dates, or a from date alone up to the last cached hour, and asks nothing', async () => {
    host.answers.duka_clear = () => 12
    const w = mountClear()
    await w.get('[data-testid="clear-scope-range"]').trigger('click')
    expect((w.get('[data-testid="clear-from"]').element as HTMLInputElement).value).toBe('2024-03-03')
    expect((w.get('[data-testid="clear-to"]').element as HTMLInputElement).value).toBe('2024-03-05')
    await w.get('[data-testid="clear-from"]').setValue('2024-03-04')
    await w.get('[data-testid="clear-what-m1"]').trigger('click')
    await w.get('[data-testid="clear-do"]').trigger('click')
    await flushPromises()
    await w.get('[data-testid="clear-to"]').setValue('')
    await w.get('[data-testid="clear-do"]').trigger('click')
    await flushPromises()
    await w.get('[data-testid="clear-from"]').setValue('2024-03-06')
    await w.get('[data-testid="clear-do"]').trigger('click')
    await flushPromises()
    expect(host.confirms).toEqual([])
    expect(sent('duka_clear')).toEqual([
      { symbol: 'BRENTCMDUSD', destDir: '/cache', fromUnix: MAR4, toUnix: MAR4 + 2 * 86400 - 1, kind: 'm1' },
      { symbol: 'BRENTCMDUSD', destDir: '/cache', fromUnix: MAR4, toUnix: MAR4 + 86400 + 3600, kind: 'm1' },
    ])
    // A from date after the last cached hour has nothing to end at.
    expect(host.messages).toEqual(['Files deleted: 12', 'Files deleted: 12', 'Invalid date range'])
    expect(w.emitted('cleared')).toHaveLength(2)
  })

  it.each([
    ['all history', 'all', '', '', { fromUnix: null, toUnix: null }],
    ['a range with both dates empty', 'range', '', '', { fromUnix: null, toUnix: null }],
    ['a range with only a to date', 'range', '', '2024-03-04', { fromUnix: null, toUnix: MAR4 + 86399 }],
  ] as const)('deletes %s at once, without a second question', async (_, scope, from, to, bounds) => {
    host.answers.duka_clear = () => 30
    host.confirmAnswer = false
    const w = mountClear()
    await w.get(`[data-testid="clear-scope-${scope}"]`).trigger('click')
    if (scope === 'range') {
      await w.get('[data-testid="clear-from"]').setValue(from)
      await w.get('[data-testid="clear-to"]').setValue(to)
    }
    await w.get('[data-testid="clear-do"]').trigger('click')
    await flushPromises()
    expect(host.confirms).toEqual([])
    expect(sent('duka_clear')).toEqual([{ symbol: 'BRENTCMDUSD', destDir: '/cache', ...bounds, kind: 'both' }])
    expect(host.messages).toEqual(['Files deleted: 30'])
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('a clear that fails on a folder it may not read shows that text and reads the figures again', async () => {
    host.answers.duka_clear = () => {
      throw '/cache/BRENTCMDUSD/2024/02/05: Permission denied (os error 13)'
    }
    const w = mountClear()
    await w.get('[data-testid="clear-do"]').trigger('click')
    await flushPromises()
    expect(host.messages).toEqual(['/cache/BRENTCMDUSD/2024/02/05: Permission denied (os error 13)'])
    expect(w.emitted('cleared')).toHaveLength(1)
    expect(w.emitted('close')).toBeUndefined()
  })
})
