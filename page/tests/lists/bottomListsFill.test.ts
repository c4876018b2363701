import { mount } from '@vue/test-utils'
import { defineComponent, h, watch } from 'vue'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useBottomLists } from '../../src/lists/useBottomLists'
import { storeBacktest } from '../support/portfolioFixtures'
import type { TestReportDb } from '../support/storedReports'
import { settled } from './panelHarness'
import { closeDb, useFreshDb } from './testDb'

vi.mock('../../src/db/reportDb', async (original) => (await import('./testDb')).withTestDb(await original()))

let t: TestReportDb
beforeEach(async () => {
  t = await useFreshDb()
  localStorage.clear()
})
afterEach(() => closeDb())

// The figure maps the panel was handed, counted as they come: no backtest has stored figures, so a
// load hands an empty map, and any other map with entries is a copy of the figures so far.
async function fillWatched() {
  const seen = { loads: 0, copies: 0, copiedEntries: 0, told: 0 }
  let lists: ReturnType<typeof useBottomLists> | null = null
  const host = defineComponent({
    setup() {
      lists = useBottomLists(() => undefined)
      let last = lists.backtestStats.value
      watch(
        lists.backtestStats,
        (map) => {
          seen.told += 1
          if (map === last) return
          last = map
          if (map.size === 0) return
          seen.copies += 1
          seen.copiedEntries += map.size
        },
        { flush: 'sync' },
      )
      return () => h('div')
    },
  })
  const wrapper = mount(host)
  await settled(t)
  return { wrapper, seen, lists: lists! }
}

describe('the bottom panel’s background fill', () => {
  it.each([1, 12, 40])('puts the figures of %i backtests into the shown map in place, copying none', async (n) => {
    const ids: number[] = []
    for (let i = 0; i < n; i++) ids.push(await storeBacktest(t, [{ profit: 10 + i, day: i % 5 }]))
    const { wrapper, seen, lists } = await fillWatched()
    expect([...lists.backtestStats.value.keys()].sort((a, b) => a - b)).toEqual(ids)
    expect(lists.backtestStats.value.get(ids[0])).toMatchObject({ pl: 10, trades: 1 })
    expect({ copies: seen.copies, copiedEntries: seen.copiedEntries }).toEqual({ copies: 0, copiedEntries: 0 })
    expect(seen.told).toBeGreaterThanOrEqual(1)
    wrapper.unmount()
  })
})
