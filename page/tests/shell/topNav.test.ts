import { mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import TopNav from '../../src/shell/TopNav.vue'

vi.mock('../../src/host/opener', () => ({ openUrl: vi.fn(async () => undefined) }))

function navButtons() {
  const wrapper = mount(TopNav, {
    props: { section: 'portfolios', theme: 'light' },
    global: { plugins: [i18nInstance] },
  })
  return { wrapper, buttons: wrapper.findAll('.topnav-middle button') }
}

describe('TopNav', () => {
  it('shows the sections in order with the import button after the fourth', () => {
    const { buttons } = navButtons()
    expect(buttons.map((b) => b.text())).toEqual([
      'Strategy Tester',
      'Backtests',
      'Portfolios',
      'Optimizer',
      'Import HTML',
      'Dukascopy',
      'Settings',
    ])
    expect(buttons.filter((b) => b.classes('active')).map((b) => b.attributes('data-section'))).toEqual([
      'portfolios',
    ])
  })

  it('emits the chosen section and the import', async () => {
    const { wrapper, buttons } = navButtons()
    await buttons[5].trigger('click')
    await buttons[4].trigger('click')
    expect(wrapper.emitted('update:section')).toEqual([['duka']])
    expect(wrapper.emitted('import-html')).toHaveLength(1)
  })
})
