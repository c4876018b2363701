import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import TradesList from '../../src/analysis/TradesList.vue'
import { trade } from '../fixtures/tradeFactory'
import { restoreScreen, scrollBodyTo, setScreenHeight } from '../support/screen'

const DAY = 86400000
const trades = (n: number) =>
  Array.from({ length: n }, (_, i) =>
    trade({ ticket: i + 1, type: i % 4 ? 'buy' : 'sell', openTimeMs: i * DAY, closeTimeMs: (i + 1) * DAY, profit: (i % 7) - 3 }),
  )

let wrapper: VueWrapper | null = null

function mountList(props: Partial<InstanceType<typeof TradesList>['$props']>) {
  wrapper = mount(TradesList, { props: { trades: [], plMap: new Map(), deposit: 1000, ...props }, global: { plugins: [i18nInstance] } })
  return wrapper
}

const text = (id: string) => wrapper!.find(`[data-testid="${id}"]`).text()
const column = (key: string) => wrapper!.findAll(`[data-testid="tl-row"] td[data-col="${key}"]`).map((c) => c.text())
const heads = () => wrapper!.findAll('th').map((h) => h.attributes('data-col'))

beforeEach(() => localStorage.clear())
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  restoreScreen()
})

describe('the trades table', () => {
  it('pages 120 trades by 100, then 50, then all', async () => {
    // a screen tall enough for every row of a page
    setScreenHeight(10_000)
    mountList({ trades: trades(120) })
    expect(text('tl-total')).toBe('120 trades')
    expect(text('tl-page')).toBe('1 / 2')
    expect(column('idx')).toHaveLength(100)
    expect(wrapper!.find('[data-testid="tl-prev"]').attributes('disabled')).toBeDefined()
    await wrapper!.find('[data-testid="tl-next"]').trigger('click')
    expect(column('idx')[0]).toBe('101')
    expect(wrapper!.find('[data-testid="tl-next"]').attributes('disabled')).toBeDefined()
    await wrapper!.find('[data-testid="tl-size-50"]').trigger('click')
    expect(text('tl-page')).toBe('1 / 3')
    await wrapper!.find('[data-testid="tl-size-0"]').trigger('click')
    expect(wrapper!.find('[data-testid="tl-pager"]').exists()).toBe(false)
    expect(column('idx')).toHaveLength(120)
  })

  it('draws only the rows near the screen of a page of all 5,000 trades, the others as it scrolls', async () => {
    setScreenHeight(600)
    mountList({ trades: trades(5000) })
    // a list this long is built in slices, after the first drawing
    await vi.waitUntil(() => text('tl-total') === '5000 trades')
    await wrapper!.find('[data-testid="tl-size-0"]').trigger('click')
    const idx = () => column('idx').map(Number)
    const drawn = idx()
    expect(drawn[0]).toBe(1)
    expect(drawn.length).toBeGreaterThan(600 / 40)
    expect(drawn.length).toBeLessThan(200)
    const body = wrapper!.find('[data-testid="tl-table"] tbody').element
    await scrollBodyTo(body, 29 * 3000)
    const later = idx()
    expect(later[0]).toBeLessThan(3000)
    expect(later[later.length - 1]).toBeGreaterThan(3020)
    expect(later).toEqual(Array.from({ length: later.length }, (_, i) => later[0] + i))
    // the spacers stand in for the rows left out, so the table keeps its whole height
    const spacers = wrapper!.findAll('tr.tl-spacer').map((tr) => Number.parseFloat((tr.element as HTMLElement).style.height))
    expect(spacers.reduce((a, b) => a + b, 0)).toBe(29 * (5000 - later.length))
    expect(text('tl-total')).toBe('5000 trades')
  })

  it('sorts by a header, reverses on a second click, and starts again on the first page', async () => {
    mountList({ trades: trades(120) })
    await wrapper!.find('[data-testid="tl-next"]').trigger('click')
    await wrapper!.find('th[data-col="type"]').trigger('click')
    expect(text('tl-page')).toBe('1 / 2')
    expect(column('type')[0]).toBe('Long')
    await wrapper!.find('th[data-col="type"]').trigger('click')
    expect(column('type').slice(0, 3)).toEqual(['Short', 'Short', 'Short'])
    expect(column('idx').slice(0, 3)).toEqual(['1', '5', '9'])
  })

  it('keeps its page when the trade list changes, leaving a page past the end empty', async () => {
    mountList({ trades: trades(120) })
    await wrapper!.find('[data-testid="tl-next"]').trigger('click')
    await wrapper!.setProps({ trades: trades(30) })
    expect(column('idx')).toEqual([])
    expect(wrapper!.find('[data-testid="tl-pager"]').exists()).toBe(false)
    await wrapper!.setProps({ trades: trades(110) })
    expect(text('tl-page')).toBe('2 / 2')
  })

  it('counts only the trades of the chosen direction', async () => {
    mountList({ trades: trades(8) })
    await wrapper!.find('[data-testid="tl-dir-short"]').trigger('click')
    expect(text('tl-total')).toBe('2 trades')
    expect(column('idx')).toEqual(['1', '2'])
    await wrapper!.find('[data-testid="tl-dir-long"]').trigger('click')
    expect(text('tl-total')).toBe('6 trades')
  })

  it('shows the rescaled volume beside the rescaled P/L', () => {
    mountList({ trades: trades(1), plMap: new Map([[1, -6]]), volMap: new Map([[1, 2]]) })
    expect([column('volume'), column('pl')]).toEqual([['2.00'], ['-6.00']])
  })

  it('stores the chosen columns, and the defaults come back after an empty choice', async () => {
    mountList({ trades: trades(3) })
    expect(heads()).toEqual(['idx', 'type', 'volume', 'openTime', 'openPrice', 'closeTime', 'closePrice', 'pl', 'pips', 'plPct', 'comment'])
    await wrapper!.find('[data-testid="tl-columns"]').trigger('click')
    await wrapper!.find('[data-testid="trade-columns"] input[data-col="balance"]').setValue(true)
    await wrapper!.find('[data-testid="trade-columns"] input[data-col="comment"]').setValue(false)
    expect(JSON.parse(localStorage.getItem('lrv.trades.columns.v2')!)).toEqual([
      'idx', 'type', 'volume', 'openTime', 'openPrice', 'closeTime', 'closePrice', 'pl', 'pips', 'plPct', 'balance',
    ])
    await wrapper!.find('[data-testid="tcd-close"]').trigger('click')
    expect(wrapper!.find('[data-testid="trade-columns"]').exists()).toBe(false)
    wrapper!.unmount()
    mountList({ trades: trades(3) })
    expect(heads()).toContain('balance')
    await wrapper!.find('[data-testid="tl-columns"]').trigger('click')
    for (const box of wrapper!.findAll('[data-testid="trade-columns"] input:checked')) await box.setValue(false)
    expect(heads()).toEqual([])
    await wrapper!.find('[data-testid="trade-columns"]').trigger('click')
    expect(wrapper!.find('[data-testid="trade-columns"]').exists()).toBe(false)
    wrapper!.unmount()
    mountList({ trades: trades(3) })
    expect(heads()).toHaveLength(11)
    await wrapper!.find('[data-testid="tl-columns"]').trigger('click')
    await wrapper!.find('[data-testid="trade-columns"] input[data-col="ticket"]').setValue(true)
    await wrapper!.find('[data-testid="tcd-reset"]').trigger('click')
    expect(heads()).toHaveLength(11)
    expect(localStorage.getItem('lrv.trades.columns.v2')).toBe(JSON.stringify(heads()))
  })
})
