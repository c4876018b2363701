import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { h } from 'vue'
import type { CloudBacktestSummary, CloudPortfolioSummary } from '../../src/cloud/cloudRecords'
import { i18nInstance } from '../../src/i18n/localeSetup'
import CloudBacktestTable from '../../src/lists/CloudBacktestTable.vue'
import CloudBlock from '../../src/lists/CloudBlock.vue'
import CloudPortfolioTable from '../../src/lists/CloudPortfolioTable.vue'

const HOSTILE = '<img src=x onerror=alert(1)>'

function summary(over: Partial<CloudBacktestSummary> = {}): CloudBacktestSummary {
  return {
    cloud_id: 3,
    name: 'Trend',
    ea_name: 'TrendEA',
    source_type: 'mt4',
    symbols: ['EURUSD', 'GBPUSD'],
    timeframe: null,
    period_from: '2024-01-01',
    period_to: null,
    total_net_profit: -120.5,
    gross_profit: 300,
    gross_loss: -420.5,
    profit_factor: 0.71,
    profit_trades: null,
    loss_trades: 5,
    total_trades: 0,
    balance_dd_max: 0,
    balance_dd_max_pct: 1.25,
    ...over,
  }
}

function table(rows: CloudBacktestSummary[], locked = false, importing = (_id: number) => false) {
  return mount(CloudBacktestTable, { props: { rows, locked, importing }, global: { plugins: [i18nInstance] } })
}

function cells(wrapper: ReturnType<typeof table>) {
  return Object.fromEntries(wrapper.findAll('td[data-col]').map((c) => [c.attributes('data-col'), c.text()]))
}

describe('cloud backtest table', () => {
  it('shows a hostile name, expert and symbol as text', () => {
    const wrapper = table([summary({ name: HOSTILE, symbols: [HOSTILE], source_type: HOSTILE })])
    expect(wrapper.get('[data-testid="cloud-name"]').text()).toBe(HOSTILE)
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.html()).not.toContain('<img')
    const nameless = table([summary({ name: null, ea_name: HOSTILE })])
    expect(nameless.get('[data-testid="cloud-name"]').text()).toBe(HOSTILE)
    expect(nameless.find('img').exists()).toBe(false)
  })

  it('shows the figures, with dashes where a figure cannot be had', () => {
    const wrapper = table([summary()])
    expect(cells(wrapper)).toMatchObject({ tr: '0', wr: '—', pf: '0.71', ddusd: '$0.0', dd: '1.25%', retdd: '—', avgw: '—' })
    expect(wrapper.get('td[data-col="pl"]').classes()).toContain('neg')
    expect(wrapper.get('td[data-col="pf"]').classes()).toContain('neg')
    expect(wrapper.findAll('th').map((th) => th.text())).not.toContain('Stability')
    expect(wrapper.text()).toContain('2024-01-01 – ')
    expect(wrapper.text()).toContain('EURUSD +1')
    expect(wrapper.text()).toContain('MT4')
  })

  it('emits the row from the button and the name, and holds every button while an import runs', async () => {
    const wrapper = table([summary({ cloud_id: 3 }), summary({ cloud_id: 4 })])
    await wrapper.findAll('[data-testid="cloud-import"]')[1].trigger('click')
    await wrapper.findAll('[data-testid="cloud-name"]')[0].trigger('click')
    expect(wrapper.emitted('import')!.map(([r]) => (r as CloudBacktestSummary).cloud_id)).toEqual([4, 3])
    const locked = table([summary({ cloud_id: 3 }), summary({ cloud_id: 4 })], true, (id) => id === 4)
    const buttons = locked.findAll('[data-testid="cloud-import"]')
    expect(buttons.map((b) => b.attributes('disabled') !== undefined)).toEqual([true, true])
    expect(buttons.map((b) => b.find('.spin').exists())).toEqual([false, true])
  })
})

describe('cloud block', () => {
  function block(props: Partial<{ count: number; syncedAt: number | null; busy: boolean; error: string }>) {
    return mount(CloudBlock, {
      props: { count: 0, syncedAt: null, busy: false, error: '', emptyText: 'none here', ...props },
      slots: { default: () => h('p', { 'data-testid': 'slot' }, 'rows') },
      global: { plugins: [i18nInstance] },
    })
  }

  it.each([
    [{}, 'not synced yet', 'none here'],
    [{ busy: true }, 'not synced yet', 'Loading cloud list…'],
    [{ syncedAt: Date.now() }, 'synced ', null],
  ])('with %o reads %s', (props, synced, empty) => {
    const wrapper = block(props)
    expect(wrapper.get('[data-testid="cloud-synced"]').text()).toContain(synced)
    expect(wrapper.find('[data-testid="cloud-empty"]').text()).toBe(empty ?? 'none here')
  })

  it('shows the rows, the error text as text, and resyncs unless busy', async () => {
    const wrapper = block({ count: 2, error: HOSTILE })
    expect(wrapper.find('[data-testid="slot"]').exists()).toBe(true)
    expect(wrapper.get('[data-testid="cloud-list-error"]').text()).toBe(HOSTILE)
    expect(wrapper.find('img').exists()).toBe(false)
    await wrapper.get('[data-testid="cloud-resync"]').trigger('click')
    expect(wrapper.emitted('resync')).toHaveLength(1)
    expect(block({ busy: true }).get('[data-testid="cloud-resync"]').attributes('disabled')).toBeDefined()
  })
})

describe('cloud portfolio table', () => {
  function portfolio(over: Partial<CloudPortfolioSummary> = {}): CloudPortfolioSummary {
    return {
      cloud_id: 8,
      name: 'Majors',
      description: null,
      items_count: 3,
      net_profit: 300,
      gross_profit: 600,
      gross_loss: -300,
      trades: 8,
      wins: 5,
      ...over,
    }
  }

  function portfolioTable(rows: CloudPortfolioSummary[]) {
    return mount(CloudPortfolioTable, {
      props: { rows, locked: false, importing: () => false },
      global: { plugins: [i18nInstance] },
    })
  }

  it('shows a hostile name and description as text', () => {
    const wrapper = portfolioTable([portfolio({ name: HOSTILE, description: HOSTILE })])
    expect(wrapper.get('[data-testid="cloud-name"]').text()).toBe(HOSTILE)
    expect(wrapper.get('[data-testid="cloud-description"]').text()).toBe(HOSTILE)
    expect(wrapper.find('img').exists()).toBe(false)
  })

  it('shows the figures and one dimmed dash across the columns known after import', () => {
    const wrapper = portfolioTable([portfolio(), portfolio({ cloud_id: 9, trades: 0, net_profit: null })])
    const [full, empty] = wrapper.findAll('[data-testid="cloud-row"]')
    const read = (row: typeof full) =>
      Object.fromEntries(row.findAll('td[data-col]').map((c) => [c.attributes('data-col'), c.text()]))
    expect(read(full)).toEqual({
      items: '3',
      pl: '$300.00',
      tr: '8',
      wr: '62.50%',
      pf: '2.00',
      wl: '1.20',
      avgw: '$120.0',
      avgl: '-$100.0',
      pending: '—',
    })
    expect(read(empty)).toMatchObject({ pl: '—', tr: '0', wr: '—' })
    expect(full.get('[data-col="pending"]').attributes('colspan')).toBe('5')
    expect(wrapper.find('[data-testid="cloud-description"]').exists()).toBe(false)
    expect(wrapper.find('thead').text()).toContain('Stability · Symmetry · DD · Max DD % · Ret/DD — available after import')
  })
})
