import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import BacktestTable from '../../src/lists/BacktestTable.vue'
import type { ListStats } from '../../src/stats/records'
import { figures, listRow } from './listRows'
import { restoreScreen, scrollBodyTo, setScreenHeight } from '../support/screen'

const calls = vi.hoisted(() => ({ amounts: 0 }))
vi.mock('../../src/kit/figureFormat', async (importOriginal) => {
  const kit = await importOriginal<typeof import('../../src/kit/figureFormat')>()
  return {
    ...kit,
    formatAmount: (...args: Parameters<typeof kit.formatAmount>) => {
      calls.amounts++
      return kit.formatAmount(...args)
    },
  }
})

afterEach(() => {
  calls.amounts = 0
  restoreScreen()
})

function table(count: number) {
  const rows = Array.from({ length: count }, (_, i) => listRow(i + 1))
  const stats = reactive(new Map<number, ListStats>())
  const wrapper = mount(BacktestTable, {
    props: { rows, stats, selected: [], sortKey: 'recent', sortDir: 'desc' },
    global: { plugins: [i18nInstance] },
  })
  return { rows, stats, wrapper }
}

// Four money cells a row: P/L, drawdown, average win and average loss.
describe('the backtest table', () => {
  it('draws only the row whose figures landed, whatever the length of the list', async () => {
    for (const count of [10, 200]) {
      const { stats, wrapper } = table(count)
      calls.amounts = 0
      stats.set(7, figures({ pl: 1234.5, ddUsd: 10 }))
      await nextTick()
      expect(calls.amounts).toBe(4)
      expect(wrapper.find('tr[data-report-id="7"] td[data-col="pl"]').text()).toBe('$1,234.50')
      wrapper.unmount()
    }
  })

  it('moves its rows on a new order without drawing them again', async () => {
    // every row in view
    setScreenHeight(10_000)
    const { rows, wrapper } = table(100)
    calls.amounts = 0
    await wrapper.setProps({ rows: [...rows].reverse(), sortKey: 'pl', sortDir: 'asc' })
    expect(calls.amounts).toBe(0)
    expect(wrapper.findAll('tr[data-report-id]').map((tr) => tr.attributes('data-report-id')).slice(0, 2)).toEqual(['100', '99'])
    wrapper.unmount()
  })

  it('draws only the rows near the screen of 5,000, keeping their order, selection and sort as it scrolls', async () => {
    setScreenHeight(700)
    const { rows, wrapper } = table(5000)
    const ids = () => wrapper.findAll('tr[data-report-id]').map((tr) => Number(tr.attributes('data-report-id')))
    expect(ids()[0]).toBe(1)
    expect(ids().length).toBeLessThan(100)
    await wrapper.setProps({ selected: [2501, 4999] })
    await scrollBodyTo(wrapper.find('tbody').element, 44 * 2500)
    const drawn = ids()
    expect(drawn[0]).toBeLessThan(2501)
    expect(drawn[drawn.length - 1]).toBeGreaterThan(2516)
    expect(wrapper.find('tr[data-report-id="2501"]').classes()).toContain('selected')
    expect(wrapper.find('tr[data-report-id="4999"]').exists()).toBe(false)
    await wrapper.setProps({ rows: [...rows].reverse(), sortKey: 'name', sortDir: 'asc' })
    expect(ids()[0]).toBe(5000 - drawn[0] + 1)
    expect(wrapper.find('th[data-col="name"]').text()).toContain('↑')
    // the header box still ticks every row of the block, drawn or not
    await wrapper.find('thead input[type="checkbox"]').setValue(true)
    expect((wrapper.emitted('toggle-block')![0][0] as number[]).length).toBe(5000)
    wrapper.unmount()
  })

  it('marks a row selected without working out its figures again', async () => {
    const { wrapper } = table(20)
    calls.amounts = 0
    await wrapper.setProps({ selected: [3] })
    expect(calls.amounts).toBe(0)
    expect(wrapper.find('tr[data-report-id="3"]').classes()).toContain('selected')
    wrapper.unmount()
  })
})
