import { describe, expect, it } from 'vitest'
import { translate } from '../../src/i18n/localeSetup'
import { formatBytes } from '../../src/kit/byteSize'
import { coverageCell, coverageKey, instrumentBytes, instrumentHasData } from '../../src/history/coverage'
import type { DukaCoverage, JobStatus } from '../../src/instruments/dukaRecords'
import { catalogInstruments } from '../../src/instruments/instrumentCatalog'
import { groupFilterOrAll, visibleGroups } from '../../src/history/instrumentFilter'
import {
  hasActiveJob,
  jobBarWidth,
  jobBytesText,
  jobDay,
  jobGotNoTick,
  jobLeftText,
  jobLook,
  jobPercent,
  jobSlotsText,
  jobStatusLine,
  jobStatusText,
  jobStatusTitle,
  jobTicksText,
  statusLook,
} from '../../src/history/queueRows'

const entry = (withData: number, first: number | null, last: number | null, bytes = 64): DukaCoverage => ({
  hours_cached: 3,
  hours_with_data: withData,
  bytes_on_disk: bytes,
  first_unix: first,
  last_unix: last,
})

describe('formatBytes', () => {
  it.each([
    [0, '—'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024 - 1, '1024.0 KB'],
    [5_242_880, '5.0 MB'],
    [1024 ** 3, '1.00 GB'],
    [3.5 * 1024 ** 3, '3.50 GB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

describe('coverage cells', () => {
  it.each([
    ['no entry', undefined, { first: '—', last: '—', has: false, size: 0 }],
    ['files without data', entry(0, null, null, 12), { first: '—', last: '—', has: false, size: 0 }],
    ['no first time', entry(2, null, 1_709_510_400), { first: '—', last: '—', has: false, size: 0 }],
    // one 4-byte mark beside two files of records
    ['data', entry(2, 1_709_510_400, 1_709_650_800), { first: '2024-03-04', last: '2024-03-05', has: true, size: 60 }],
    // a doubted slot's 12-byte file beside two files of records
    ['data and a doubted slot', { ...entry(2, 1_709_510_400, 1_709_650_800, 72), hours_doubted: 1 }, { first: '2024-03-04', last: '2024-03-05', has: true, size: 60 }],
    // one 4-byte mark and two doubted slots beside one file of 28 bytes
    ['marks of both kinds', { ...entry(1, 1_709_510_400, 1_709_510_400, 56), hours_cached: 4, hours_doubted: 2 }, { first: '2024-03-04', last: '2024-03-04', has: true, size: 28 }],
  ])('%s', (_, e, cell) => {
    expect(coverageCell(e)).toEqual(cell)
  })

  it('sums both kinds and has data when either kind has', () => {
    const eurusd = catalogInstruments[0]
    const map = new Map([
      [coverageKey('EURUSD', 'm1'), entry(0, null, null, 40)],
      [coverageKey('EURUSD', 'ticks'), entry(1, 1, 2, 100)],
    ])
    // the M1 files mark days without data: only the tick file with records counts, less its marks
    expect(instrumentBytes(map, eurusd)).toBe(92)
    expect(instrumentHasData(map, eurusd)).toBe(true)
    map.set(coverageKey('EURUSD', 'ticks'), entry(0, null, null, 4))
    expect(instrumentHasData(map, eurusd)).toBe(false)
  })
})

describe('visibleGroups', () => {
  const shape = (filter: string, search: string) =>
    visibleGroups(filter, search).map((g) => [g.group, g.items.map((i) => i.duka)] as const)

  it('narrows by group and by a trimmed, case-blind search of symbol and name', () => {
    expect(shape('all', '  GOLD ')).toEqual([['metals', ['XAUUSD', 'XAUEUR']]])
    expect(shape('metals', 'usd')).toEqual([['metals', ['XAUUSD', 'XAGUSD', 'XPT.CMD/USD', 'XPD.CMD/USD']]])
    expect(shape('indices', 'gold')).toEqual([])
    expect(shape('all', '').length).toBe(9)
  })

  it.each([
    ['metals', 'metals'],
    ['all', 'all'],
    ['bonds', 'all'],
    ['fx', 'all'],
    ['', 'all'],
  ])('a stored filter %j shows %j', (stored, shown) => {
    expect(groupFilterOrAll(stored)).toBe(shown)
  })
})

describe('queue rows', () => {
  const job = (status: JobStatus['status'], done: number, total: number, cur = 0): JobStatus => ({
    id: 1,
    symbol: 'EURUSD',
    kind: 'ticks',
    status,
    total_hours: total,
    done_hours: done,
    ticks: 0,
    bytes: 0,
    cur_unix: cur,
    error: '',
    cached_hours: 0,
  })

  it('names the doubted slots in the status tooltip under their heading, after the error', () => {
    const H = 1_735_563_600 // 30 December 2024 13:00 UTC
    const heading = `${translate('duka.noData')} · ${translate('duka.resyncHint')}`
    expect(jobStatusTitle({ ...job('done', 3, 3), doubted: [H, H + 3600] })).toBe(`${heading}\nEURUSD ticks 2024-12-30 13:00\nEURUSD ticks 2024-12-30 14:00`)
    expect(jobStatusTitle({ ...job('error', 2, 2), kind: 'm1', error: 'HTTP 500', doubted: [H - 13 * 3600] })).toBe(`HTTP 500\n${heading}\nEURUSD m1 2024-12-30`)
    expect(jobStatusTitle(job('done', 1, 1))).toBe('')
  })

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [48, 48, 100],
  ])('%i of %i hours is %i percent', (done, total, pct) => {
    expect(jobPercent(job('running', done, total))).toBe(pct)
  })

  it('shows the day being fetched', () => {
    expect(jobDay(job('running', 0, 1, 1_709_546_400))).toBe('2024-03-04')
    expect(jobDay(job('pending', 0, 1))).toBe('—')
  })

  it.each([
    ['pending', 'dim', 'accent', false, true],
    ['running', 'accent', 'accent', false, false],
    ['done', 'pos', 'pos', false, true],
    ['error', 'neg', 'neg', true, true],
    ['stopped', 'amber', 'amber', true, true],
    ['cancelled', 'muted', 'accent', true, true],
  ])('%s: text %s, bar %s, resume %s, remove %s', (status, text, bar, resume, remove) => {
    expect(statusLook(status)).toEqual({ text, bar, resume, remove })
  })

  it.each([
    ['done with ticks', { status: 'done', ticks: 12 }, false, 'done', 'pos'],
    ['done with every hour not found', { status: 'done' }, true, 'no data', 'amber'],
    ['done with data found in the cache', { status: 'done', cached_hours: 2 }, false, 'done', 'pos'],
    ['failed with no tick', { status: 'error', error: '2024-03-4 10h: HTTP 500' }, true, 'error: 2024-03-4 10h: HTTP 500', 'neg'],
    ['failed after some ticks', { status: 'error', ticks: 3, error: 'x' }, false, 'error: x', 'neg'],
    ['failed without a reason', { status: 'error', ticks: 3 }, false, 'error', 'neg'],
    ['stopped before a tick', { status: 'stopped' }, false, 'stopped', 'amber'],
    ['running', { status: 'running' }, false, 'downloading', 'accent'],
  ] as const)('%s: no tick %s, shown as %j in %s', (_, fields, noTick, text, tone) => {
    const j = { ...job('done', 2, 2), ...fields }
    expect(jobGotNoTick(j)).toBe(noTick)
    expect(jobStatusText(j)).toBe(text)
    expect(jobLook(j).text).toBe(tone)
    if (noTick && j.status === 'done') expect(jobLook(j)).toEqual({ text: 'amber', bar: 'amber', resume: false, remove: true })
  })

  it('shows the ticks and bytes a job received', () => {
    expect([jobTicksText({ ...job('done', 1, 1), ticks: 1_234_567, bytes: 2048 }), jobBytesText({ ...job('done', 1, 1), ticks: 1_234_567, bytes: 2048 })]).toEqual([
      '1,234,567',
      '2.0 KB',
    ])
    expect([jobTicksText(job('pending', 0, 1)), jobBytesText(job('pending', 0, 1))]).toEqual(['0', '—'])
  })

  it('shows no size for a job that ended without a tick, whose files only mark empty hours', () => {
    const empty = { ...job('done', 24, 24), ticks: 0, bytes: 2970 }
    expect(jobBytesText(empty)).toBe('—')
    expect(jobBytesText({ ...empty, status: 'error' })).toBe('—')
    expect(jobBytesText({ ...empty, cached_hours: 3 })).toBe('2.9 KB')
  })

  it('moves with every slot done, so a slow job reads apart from a stuck one', () => {
    const year = (done: number) => job('running', done, 8784)
    expect([jobPercent(year(87)), jobPercent(year(88))]).toEqual([1, 1])
    expect(jobBarWidth(year(87))).not.toBe(jobBarWidth(year(88)))
    expect(jobBarWidth(year(2196))).toBe('25%')
    expect([jobSlotsText(year(1234)), jobSlotsText(year(1235))]).toEqual([
      `${jobTicksText({ ...year(0), ticks: 1234 })} / ${jobTicksText({ ...year(0), ticks: 8784 })}`,
      `${jobTicksText({ ...year(0), ticks: 1235 })} / ${jobTicksText({ ...year(0), ticks: 8784 })}`,
    ])
    expect([jobBarWidth(job('pending', 0, 0)), jobSlotsText(job('pending', 0, 0))]).toEqual(['0%', '0 / 0'])
  })

  it('says so while every request of a running job waits out a pause the feed asked for', () => {
    const line = 'rate limited (503): waiting 42 s'
    const waiting = { ...job('running', 10, 100), waiting: line }
    expect(jobStatusText(waiting)).toBe(line)
    expect(jobLook(waiting).text).toBe('amber')
    expect(jobLook(waiting).bar).toBe('accent')
    // Without a pause, or once the job has ended, the status reads as before.
    expect(jobStatusText({ ...waiting, waiting: '' })).toBe('downloading')
    expect(jobStatusText(job('running', 10, 100))).toBe('downloading')
    expect(jobStatusText({ ...waiting, status: 'stopped' })).toBe('stopped')
  })

  it('shows the time a running job still needs at its pace, beside what it waits for', () => {
    const running = { ...job('running', 10, 100), left_s: 16_560 }
    expect(jobLeftText(running)).toBe('4h 36m')
    expect(jobStatusLine(running)).toBe('downloading · 4h 36m')
    expect(jobStatusLine({ ...running, waiting: 'rate limited (429): waiting 30 s' })).toBe('rate limited (429): waiting 30 s · 4h 36m')
    // Under a minute reads as a minute; without a pace yet, or once ended, nothing is added.
    expect(jobLeftText({ ...running, left_s: 20 })).toBe('1m')
    expect(jobStatusLine({ ...running, left_s: null })).toBe('downloading')
    expect(jobStatusLine(job('running', 10, 100))).toBe('downloading')
    expect(jobStatusLine({ ...running, status: 'done', ticks: 5 })).toBe('done')
  })

  it('is active while a job is pending or running', () => {
    expect(hasActiveJob([job('done', 1, 1), job('pending', 0, 1)])).toBe(true)
    expect(hasActiveJob([job('done', 1, 1), job('cancelled', 0, 1), job('error', 0, 1), job('stopped', 0, 1)])).toBe(false)
  })
})
