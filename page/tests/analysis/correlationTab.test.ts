import { mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import CorrelationTab from '../../src/analysis/CorrelationTab.vue'
import { scaledTrade } from '../../src/analysis/portfolioMembers'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { trade } from './tradeFixture'

const day = (d: number) => Date.UTC(2024, 0, d, 12)
// Two backtests of one expert, both saved as "Trend.html", on one symbol and without comments.
const twin = (reportId: number, profits: number[]) =>
  profits.map((p, i) => scaledTrade(trade('buy', day(i + 1) - 3_600_000, day(i + 1), p), 1, 'Trend.html', reportId))

describe('CorrelationTab', () => {
  it('shows two backtests named alike as two members under their name', async () => {
    const trades = [...twin(4, [10, -5, 20]), ...twin(9, [-10, 5, -20])]
    const w = mount(CorrelationTab, { props: { trades, plMap: new Map() }, global: { plugins: [i18nInstance] } })
    // the page's worker answers
    await vi.waitFor(() => expect(w.find('[data-testid="corr-matrix"]').exists()).toBe(true))
    expect(w.find('[data-testid="corr-empty"]').exists()).toBe(false)
    expect(w.findAll('[data-testid="corr-row-name"]').map((n) => n.text())).toEqual(['Trend.html', 'Trend.html'])
    expect(w.findAll('[data-testid="corr-matrix"] thead th').map((n) => [n.element.textContent, n.attributes('title') ?? ''])).toEqual([
      ['', ''],
      ['Trend.html', 'Trend.html'],
      ['Trend.html', 'Trend.html'],
    ])
    expect(w.findAll('[data-testid="corr-cell"]').map((c) => c.text())).toEqual(['1.00', '-1.00', '-1.00', '1.00'])
    expect(w.get('[data-testid="corr-summary"]').text()).toBe('Pearson · 3 days')
    w.unmount()
  })
})
