import '../support/matchMedia'
import { flushPromises, mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import MonteCarloTab from '../../src/analysis/MonteCarloTab.vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { trade } from './tradeFixture'

vi.mock('../../src/charts/UPlotChart.vue', () => ({
  default: defineComponent({ name: 'ChartStub', props: ['build', 'data', 'height'], setup: () => () => h('div', { class: 'chart-stub' }) }),
}))

const trades = [trade('buy', 0, 1, 10), trade('sell', 0, 1, -4), trade('buy', 0, 1, 6)]

async function settle(done: () => boolean) {
  for (let i = 0; i < 200 && !done(); i++) {
    await new Promise((r) => setTimeout(r, 0))
    await flushPromises()
  }
}

describe('MonteCarloTab', () => {
  it('signs and colours a small losing average and expected balance by their values', async () => {
    const losing = [trade('buy', 0, 1, -0.8), trade('sell', 0, 1, 0)]
    const w = mount(MonteCarloTab, { props: { trades: losing, plMap: new Map(), deposit: 1000 }, global: { plugins: [i18nInstance] } })
    await w.get('[data-testid="mc-run"]').trigger('click')
    await settle(() => w.find('[data-testid="mc-tiles"]').exists())
    const avg = w.findAll('.mc-label').find((l) => l.text() === 'Avg P&L')!.element.nextElementSibling!
    expect([avg.textContent, avg.className]).toEqual(['-$0', 'num neg'])
    const tile = w.findAll('[data-testid="kpi-line"]')[0]!
    expect(tile.text()).toMatch(/^-\$\d/)
    expect(w.findAll('[data-testid="kpi-value"]')[0]!.classes()).toContain('neg')
    w.unmount()
  })

  it('groups the thousands of the spread as of the average beside it', async () => {
    const wide = [trade('buy', 0, 1, 12000), trade('sell', 0, 1, -9000)]
    const w = mount(MonteCarloTab, { props: { trades: wide, plMap: new Map(), deposit: 100000 }, global: { plugins: [i18nInstance] } })
    await w.get('[data-testid="mc-run"]').trigger('click')
    await settle(() => w.find('[data-testid="mc-tiles"]').exists())
    const figure = (label: string) => w.findAll('.mc-label').find((l) => l.text() === label)!.element.nextElementSibling!.textContent
    expect(figure('Avg P&L')).toMatch(/^[+-]\$\d{1,3}(,\d{3})*$/)
    expect(figure('Std dev')).toMatch(/^\$\d{1,2},\d{3}\.\d{2}$/)
    w.unmount()
  })

  it('shows the figures the run was made with, not the fields edited after it', async () => {
    const w = mount(MonteCarloTab, { props: { trades, plMap: new Map(), deposit: 1000 }, global: { plugins: [i18nInstance] } })
    expect(w.get('[data-testid="mc-empty"]').text()).toContain('3 historical trades')
    await w.get('[data-testid="mc-sims-500"]').trigger('click')
    await w.get('[data-testid="mc-future"]').setValue('7.8')
    await w.get('[data-testid="mc-ruin"]').setValue('30')
    await w.get('[data-testid="mc-run"]').trigger('click')
    await settle(() => w.find('[data-testid="mc-tiles"]').exists())
    await w.get('[data-testid="mc-ruin"]').setValue('')
    await w.get('[data-testid="mc-future"]').setValue('-3')
    await w.setProps({ deposit: 0 })
    expect(w.get('[data-testid="mc-proj"]').text()).toBe('7')
    const lines = w.findAll('[data-testid="kpi-line"]').map((l) => l.text())
    expect(lines[2]).toBe('balance falls 30%')
    expect(lines[0]).toMatch(/\(\d+\.\d%\)$/)
    w.unmount()
  })

  it('hands the projection no more points than the window is wide, ending at the last step', async () => {
    const w = mount(MonteCarloTab, { props: { trades, plMap: new Map(), deposit: 1000 }, global: { plugins: [i18nInstance] } })
    await w.get('[data-testid="mc-sims-500"]').trigger('click')
    await w.get('[data-testid="mc-future"]').setValue('3000')
    await w.get('[data-testid="mc-run"]').trigger('click')
    await settle(() => w.find('[data-testid="mc-tiles"]').exists())
    const [x, ...lines] = w.findComponent({ name: 'ChartStub' }).props('data') as number[][]
    expect(x).toHaveLength(window.innerWidth + 1)
    expect([x![0], x!.at(-1)]).toEqual([0, 3000])
    for (const l of lines) expect(l).toHaveLength(x!.length)
    w.unmount()
  })

  it('stops the run when the tab is left', async () => {
    const w = mount(MonteCarloTab, { props: { trades, plMap: new Map(), deposit: 1000 }, global: { plugins: [i18nInstance] } })
    await w.get('[data-testid="mc-sims-5000"]').trigger('click')
    await w.get('[data-testid="mc-future"]').setValue('100000')
    await w.get('[data-testid="mc-run"]').trigger('click')
    expect(w.get('[data-testid="mc-run"]').attributes('disabled')).toBeDefined()
    const spy = vi.spyOn(globalThis, 'setTimeout')
    w.unmount()
    await new Promise((r) => setTimeout(r, 0))
    await new Promise((r) => setTimeout(r, 0))
    expect(spy.mock.calls.filter(([, ms]) => ms === 0)).toHaveLength(2)
    spy.mockRestore()
  })
})
