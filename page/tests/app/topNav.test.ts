import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance, setLocale } from '../../src/i18n/localeSetup'
import { labelsFit, widthForLabels } from '../../src/app/navFit'
import TopNav from '../../src/app/TopNav.vue'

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

// A window of the given width: the bar is as wide, its middle strip holds the labels in `labels`
// pixels while shown and in 260 pixels as icons.
function sizedNav(width: { bar: number }, labels: () => number) {
  let fire: () => void = () => undefined
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(callback: () => void) {
        fire = callback
      }
      observe() {}
      disconnect() {}
    },
  )
  const wrapper = mount(TopNav, { props: { section: 'tester', theme: 'dark' }, global: { plugins: [i18nInstance] }, attachTo: document.body })
  const bar = wrapper.find('nav').element
  const middle = wrapper.find('.topnav-middle').element
  Object.defineProperty(bar, 'clientWidth', { get: () => width.bar })
  Object.defineProperty(middle, 'clientWidth', { get: () => width.bar - 560 })
  Object.defineProperty(middle, 'scrollWidth', {
    get: () => Math.max(width.bar - 560, bar.dataset.compact === 'true' ? 260 : labels()),
  })
  return { wrapper, resize: async (w: number) => ((width.bar = w), fire(), await flushPromises()) }
}

describe('TopNav at narrow widths', () => {
  afterEach(() => {
    vi.unstubAllGlobals()
    setLocale('en')
  })

  it.each([
    [1500, 900, 640, 1500],
    [1024, 464, 900, 1460],
    [1280, 720, 720, 1280],
  ])('a bar %j wide whose middle holds %j of %j needs %j', (bar, client, scroll, needed) => {
    expect(widthForLabels(bar, scroll, client)).toBe(needed)
    expect(labelsFit(needed, needed)).toBe(true)
    expect(labelsFit(needed - 1, needed)).toBe(false)
  })

  it('turns labels into icons with tooltips when they do not fit, and back when they do', async () => {
    const { wrapper, resize } = sizedNav({ bar: 1400 }, () => 760)
    await resize(1400)
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('false')
    expect(wrapper.find('[data-section="duka"]').attributes('title')).toBeUndefined()
    await resize(1024)
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('true')
    expect(wrapper.find('[data-section="duka"]').attributes('title')).toBe('Dukascopy')
    expect(wrapper.find('[data-section="settings"]').attributes('title')).toBe('Settings')
    expect(wrapper.find('[data-testid="go-web"]').attributes('title')).toBe('Lorvane Web')
    await resize(1300)
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('true')
    await resize(1320)
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('false')
    wrapper.unmount()
  })

  it('measures the labels again in another language', async () => {
    const { wrapper, resize } = sizedNav({ bar: 1280 }, () => (i18nInstance.global.locale.value === 'ru' ? 900 : 720))
    await resize(1280)
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('false')
    setLocale('ru')
    await flushPromises()
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('true')
    expect(wrapper.find('[data-section="settings"]').attributes('title')).toBe('Настройки')
    setLocale('en')
    await flushPromises()
    expect(wrapper.find('[data-testid="topnav"]').attributes('data-compact')).toBe('false')
    wrapper.unmount()
  })
})
