import { describe, expect, it } from 'vitest'
import type { EnqueueArgs } from '../../src/instruments/dukaCommands'
import type { BrokenFile } from '../../src/instruments/dukaRecords'
import { brokenNames, checkAndRequeue, requeueGroups } from '../../src/history/requeue'

const H = 1_709_546_400
const file = (feed: string, kind: string, unix: number, removed = true): BrokenFile => ({ feed, kind, unix, removed })

describe('requeueGroups', () => {
  it.each([
    ['one tick hour', [file('EURUSD', 'ticks', H)], [{ feed: 'EURUSD', kind: 'ticks', fromUnix: H, toUnix: H + 3600 - 1, point: 100000, crypto: false }]],
    ['one M1 day', [file('USDJPY', 'm1', H)], [{ feed: 'USDJPY', kind: 'm1', fromUnix: H, toUnix: H + 86400 - 1, point: 1000, crypto: false }]],
    [
      'distant hours of one feed as one span',
      [file('EURUSD', 'ticks', H + 90_000), file('EURUSD', 'ticks', H)],
      [{ feed: 'EURUSD', kind: 'ticks', fromUnix: H, toUnix: H + 93_600 - 1, point: 100000, crypto: false }],
    ],
    [
      'feeds and kinds apart, in order of first appearance',
      [file('GASCMDUSD', 'm1', H), file('EURUSD', 'ticks', H), file('GASCMDUSD', 'ticks', H), file('GASCMDUSD', 'm1', H + 86400)],
      [
        { feed: 'GASCMDUSD', kind: 'm1', fromUnix: H, toUnix: H + 2 * 86400 - 1, point: 10000, crypto: false },
        { feed: 'EURUSD', kind: 'ticks', fromUnix: H, toUnix: H + 3600 - 1, point: 100000, crypto: false },
        { feed: 'GASCMDUSD', kind: 'ticks', fromUnix: H, toUnix: H + 3600 - 1, point: 10000, crypto: false },
      ],
    ],
    [
      'a folder that is no instrument, with point 1000',
      [file('MYDATA', 'ticks', H), file('GAS.CMD/USD', 'm1', H)],
      [
        { feed: 'MYDATA', kind: 'ticks', fromUnix: H, toUnix: H + 3600 - 1, point: 1000, crypto: false },
        { feed: 'GAS.CMD/USD', kind: 'm1', fromUnix: H, toUnix: H + 86400 - 1, point: 1000, crypto: false },
      ],
    ],
    [
      'a crypto instrument, which trades every day',
      [file('BTCUSD', 'ticks', H)],
      [{ feed: 'BTCUSD', kind: 'ticks', fromUnix: H, toUnix: H + 3600 - 1, point: 10, crypto: true }],
    ],
    [
      'a US stock, which trades in its session',
      [file('AAPLUSUSD', 'ticks', H)],
      [{ feed: 'AAPLUSUSD', kind: 'ticks', fromUnix: H, toUnix: H + 3600 - 1, point: 1000, crypto: false, stock: true }],
    ],
    [
      'files the check could not delete',
      [file('EURUSD', 'ticks', H, false), file('EURUSD', 'ticks', H + 3600)],
      [{ feed: 'EURUSD', kind: 'ticks', fromUnix: H + 3600, toUnix: H + 7200 - 1, point: 100000, crypto: false }],
    ],
  ])('%s', (_, broken, groups) => {
    expect(requeueGroups(broken)).toEqual(groups)
  })
})

describe('requeueGroups asks exactly the slots the check found', () => {
  // The slots a core range [fromUnix, toUnix] downloads: every hour or UTC day whose start is not
  // later than toUnix, from the one holding fromUnix on.
  const slotsOf = (g: { kind: string; fromUnix: number; toUnix: number }): number[] => {
    const unit = g.kind === 'm1' ? 86400 : 3600
    const starts: number[] = []
    for (let s = Math.floor(g.fromUnix / unit) * unit; s <= g.toUnix; s += unit) starts.push(s)
    return starts
  }
  const day = 1_709_510_400 // Monday 4 March 2024, 00:00 UTC

  it.each([
    ['a broken M1 file of yesterday, not today too', [file('EURUSD', 'm1', day)], [day]],
    ['the last hour of a day, not the next day\'s first', [file('EURUSD', 'ticks', day + 23 * 3600)], [day + 23 * 3600]],
    ['two neighbouring hours', [file('EURUSD', 'ticks', day + 3600), file('EURUSD', 'ticks', day)], [day, day + 3600]],
  ])('%s', (_, broken, slots) => {
    const groups = requeueGroups(broken)
    expect(groups).toHaveLength(1)
    expect(slotsOf(groups[0])).toEqual(slots)
  })
})

describe('brokenNames', () => {
  it('names each broken entry by feed, kind and hour or day, at most twenty and an ellipsis', () => {
    expect(brokenNames([file('USDJPY', 'ticks', H + 3 * 3600), file('USDJPY', 'm1', H)])).toEqual(['USDJPY ticks 2024-03-04 13:00', 'USDJPY m1 2024-03-04'])
    const many = Array.from({ length: 21 }, (_, i) => file('EURUSD', 'ticks', H + i * 3600))
    const names = brokenNames(many)
    expect(names).toHaveLength(21)
    expect(names.slice(-2)).toEqual(['EURUSD ticks 2024-03-05 05:00', '…'])
    expect(brokenNames(many.slice(0, 20))).toHaveLength(20)
  })
})

describe('checkAndRequeue', () => {
  it('queues the groups one after the other and counts only the enqueues that succeed', async () => {
    const sent: EnqueueArgs[] = []
    let inFlight = 0
    const steps = {
      checkDir: async (destDir: string, onlyFeed: string | null) => {
        expect([destDir, onlyFeed]).toEqual(['/cache', null])
        return {
          broken: [file('EURUSD', 'ticks', H), file('XAUUSD', 'm1', H), file('OTHER', 'ticks', H), file('GBPUSD', 'ticks', H, false)],
          checked: 40,
        }
      },
      enqueue: async (args: EnqueueArgs) => {
        expect(inFlight).toBe(0)
        inFlight += 1
        await Promise.resolve()
        inFlight -= 1
        sent.push(args)
        if (args.symbol === 'EURUSD') throw 'empty date range'
        return { id: 1 }
      },
    }
    expect(await checkAndRequeue(steps, '/cache', null, 3)).toEqual({
      broken: 4,
      checked: 40,
      queued: 2,
      names: ['EURUSD ticks 2024-03-04 10:00', 'XAUUSD m1 2024-03-04', 'OTHER ticks 2024-03-04 10:00', 'GBPUSD ticks 2024-03-04 10:00'],
      doubted: [],
    })
    expect(sent).toEqual([
      { symbol: 'EURUSD', point: 100000, fromUnix: H, toUnix: H + 3600 - 1, destDir: '/cache', threads: 3, kind: 'ticks', crypto: false },
      { symbol: 'XAUUSD', point: 1000, fromUnix: H, toUnix: H + 86400 - 1, destDir: '/cache', threads: 3, kind: 'm1', crypto: false },
      { symbol: 'OTHER', point: 1000, fromUnix: H, toUnix: H + 3600 - 1, destDir: '/cache', threads: 3, kind: 'ticks', crypto: false },
    ])
  })

  it('names the doubted slots and queues nothing for them', async () => {
    const sent: EnqueueArgs[] = []
    const steps = {
      checkDir: async () => ({
        broken: [],
        doubted: [{ feed: 'EURUSD', kind: 'ticks', unix: H + 3 * 3600 }, { feed: 'EURUSD', kind: 'm1', unix: H }],
        checked: 9,
      }),
      enqueue: async (args: EnqueueArgs) => {
        sent.push(args)
        return { id: 1 }
      },
    }
    expect(await checkAndRequeue(steps, '/cache', 'EURUSD', 1)).toEqual({
      broken: 0,
      checked: 9,
      queued: 0,
      names: [],
      doubted: ['EURUSD ticks 2024-03-04 13:00', 'EURUSD m1 2024-03-04'],
    })
    expect(sent).toEqual([])
  })

  it('fails with the check error and queues nothing', async () => {
    const steps = {
      checkDir: () => Promise.reject('Permission denied'),
      enqueue: () => Promise.reject(new Error('not called')),
    }
    await expect(checkAndRequeue(steps, '/cache', 'EURUSD', 1)).rejects.toBe('Permission denied')
  })
})
