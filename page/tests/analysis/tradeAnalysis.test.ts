import '../charts/uplotEnv'
import { mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import TradeAnalysis from '../../src/analysis/TradeAnalysis.vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { trade } from './tradeFixture'

const day = (d: number) => Date.UTC(2024, 0, d, 12)

describe('TradeAnalysis', () => {
  it('groups the thousands of the period table as the rest of the dashboard does', async () => {
    const trades = [trade('buy', day(1) - 3_600_000, day(1), 12345.5), trade('sell', day(2) - 3_600_000, day(2), -2000)]
    const w = mount(TradeAnalysis, { props: { trades, plMap: new Map() }, global: { plugins: [i18nInstance] } })
    // the page's worker answers
    await vi.waitFor(() => expect(w.findAll('[data-testid="ta-year-row"]').length).toBeGreaterThan(0))
    const rows = w.findAll('[data-testid="ta-year-row"]').map((r) => r.findAll('td').map((c) => c.text()))
    expect(rows.map((r) => r.slice(0, 2))).toEqual([
      ['All', '10,345.50'],
      ['2024', '10,345.50'],
    ])
    w.unmount()
  })
})
