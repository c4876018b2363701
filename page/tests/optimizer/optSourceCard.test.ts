// The optimizer's choice of backtests: an empty library says what to do next, as the library does.
import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { EquityCommands } from '../../src/optimizer/componentEquity'
import OptSourceCard from '../../src/optimizer/OptSourceCard.vue'
import { useOptimizer } from '../../src/optimizer/useOptimizer'
import { openTestReportDb, parsedReport, numberedDeals, type TestReportDb } from '../support/storedReports'

let t: TestReportDb

const noEquity = {} as EquityCommands

function mountCard() {
  const Page = defineComponent({
    setup() {
      const opt = useOptimizer(() => undefined, { db: t.db, commands: noEquity, now: () => 0 })
      return () => h(OptSourceCard, { opt })
    },
  })
  return mount(Page, { global: { plugins: [i18nInstance] } })
}

beforeEach(() => {
  localStorage.clear()
  t = openTestReportDb()
})

afterEach(() => {
  t.sql.close()
})

describe('OptSourceCard', () => {
  it.each([
    ['an empty library', 0, true],
    ['a library with a backtest', 1, false],
  ])('with %s, the advice of the empty library shows: %s', async (_name, backtests, advised) => {
    for (let i = 0; i < backtests; i++) await t.db.insertReport(parsedReport(numberedDeals(4)))
    const wrapper = mountCard()
    // until the library's read has been answered: its rows, or the advice, are shown
    const answered = () => wrapper.findAll('[data-testid="opt-report"]').length > 0 || wrapper.find('[data-testid="opt-empty"]').exists()
    for (let i = 0; i < 200 && !answered(); i++) await new Promise((r) => setTimeout(r, 1))
    await flushPromises()
    expect(answered(), 'the library was never read').toBe(true)
    const advice = wrapper.find('[data-testid="opt-empty"]')
    expect(advice.exists()).toBe(advised)
    if (advised) expect(advice.text()).toBe(i18nInstance.global.t('bts.noBacktests'))
    wrapper.unmount()
  })
})
