import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import { translate } from '../../src/i18n/localeSetup'
import { useCacheCheck } from '../../src/history/useCacheCheck'
import { resetHost } from '../support/fakeHost'

vi.mock('../../src/host/invoke', async () => ({ invoke: (await import('../support/fakeHost')).hostInvoke }))

const shown = vi.hoisted(() => ({ messages: [] as string[] }))
vi.mock('../../src/host/dialog', () => ({
  message: vi.fn(async (text: string) => void shown.messages.push(text)),
}))

const H = Date.UTC(2024, 11, 30, 13) / 1000
// the heading the check's unconfirmed slots stand under: what the feed answered, and what settles them
const heading = () => `${translate('duka.noData')} · ${translate('duka.resyncHint')}`

describe('the cache check message', () => {
  beforeEach(() => {
    shown.messages = []
  })

  it.each([
    ['no broken file', [], () => [translate('duka.checkOk', { n: 48 })]],
    [
      'a broken file',
      [{ feed: 'EURUSD', kind: 'ticks', unix: H + 7200, removed: true }],
      () => [translate('duka.checkBroken', { broken: 1, checked: 48, queued: 1 }), 'EURUSD ticks 2024-12-30 15:00'],
    ],
  ])('with %s says its unconfirmed slots are unconfirmed, apart from the broken ones', async (_name, broken, head) => {
    resetHost({
      duka_check_dir: () => ({ broken, checked: 48, doubted: [{ feed: 'EURUSD', kind: 'ticks', unix: H }, { feed: 'EURUSD', kind: 'm1', unix: H - 13 * 3600 }] }),
      duka_enqueue: () => ({ id: 1 }),
    })
    const check = useCacheCheck(ref('/cache'), ref('4'), () => {})
    await check.checkCache(null)
    expect(shown.messages).toEqual([[...head(), '', heading(), 'EURUSD ticks 2024-12-30 13:00', 'EURUSD m1 2024-12-30'].join('\n')])
  })

  it('names no heading without unconfirmed slots', async () => {
    resetHost({ duka_check_dir: () => ({ broken: [], checked: 48, doubted: [] }) })
    await useCacheCheck(ref('/cache'), ref('4'), () => {}).checkCache(null)
    expect(shown.messages).toEqual([translate('duka.checkOk', { n: 48 })])
  })
})
