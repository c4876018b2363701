import '../support/matchMedia'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import App from '../../src/app/App.vue'
import { cloud } from '../../src/cloud/cloud'

const host = vi.hoisted(() => ({
  calls: [] as string[],
  answers: {} as Record<string, () => unknown>,
  opened: [] as string[],
  imports: 0,
}))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string) => {
    host.calls.push(name)
    const answer = host.answers[name]
    if (!answer) throw `Command ${name} not found`
    return answer()
  }),
}))

vi.mock('../../src/host/opener', () => ({
  openUrl: vi.fn(async (url: string) => {
    host.opened.push(url)
  }),
}))

// The list page stands in as a button that opens backtest 7, with its two calls counted.
const BacktestsPageStub = defineComponent({
  name: 'BacktestsPage',
  emits: ['open'],
  setup(_, { emit, expose }) {
    expose({ refresh: async () => undefined, importHtml: async () => void host.imports++ })
    return () => h('button', { 'data-testid': 'open-7', onClick: () => emit('open', 7) })
  },
})

// The dashboard stands in as its id, a count of its creations and a back button.
const dashboards = vi.hoisted(() => ({ created: [] as number[] }))
const ReportDashboardStub = defineComponent({
  name: 'ReportDashboard',
  props: { reportId: { type: Number, required: true } },
  emits: ['back', 'renamed'],
  setup(props, { emit }) {
    dashboards.created.push(props.reportId)
    return () =>
      h('div', { 'data-testid': 'dashboard', 'data-id': props.reportId }, [
        h('button', { 'data-testid': 'dash-back', onClick: () => emit('back') }),
      ])
  },
})

// The other list views stand in as their props and one button per event they can send; a click on
// the button `<testid>-<event>` sends the event with the number in its data-value.
function eventStub(name: string, testid: string, props: string[], events: string[]) {
  return defineComponent({
    name,
    props: Object.fromEntries(props.map((p) => [p, { type: null, default: undefined }])),
    emits: events,
    setup(p, { emit }) {
      return () =>
        h('div', { 'data-testid': testid, 'data-props': JSON.stringify(p) }, events.map((e) =>
          h('button', {
            'data-testid': `${testid}-${e}`,
            onClick: (ev: MouseEvent) => emit(e, JSON.parse((ev.target as HTMLElement).dataset.value ?? 'null')),
          }),
        ))
    },
  })
}

const listStubs = {
  PortfoliosPage: eventStub('PortfoliosPage', 'pfs-page', [], ['open', 'openPf']),
  PortfolioDashboard: eventStub('PortfolioDashboard', 'pf-dash', ['portfolioId'], ['back', 'open']),
  ReportsSidebar: eventStub('ReportsSidebar', 'sidebar', ['activeId', 'contentMode'], ['select', 'set-mode', 'set-content']),
  ReportsBottomPanel: eventStub(
    'ReportsBottomPanel',
    'bottom',
    ['activeId', 'contentMode', 'sourceFilter', 'hideModeBtn'],
    ['select', 'set-mode', 'set-content'],
  ),
}

let wrapper: VueWrapper | null = null

async function mountApp() {
  wrapper = mount(App, {
    global: {
      plugins: [i18nInstance],
      stubs: { BacktestsPage: BacktestsPageStub, ReportDashboard: ReportDashboardStub, ...listStubs },
    },
    attachTo: document.body,
  })
  await flushPromises()
  return wrapper
}

function nav(section: string) {
  return wrapper!.find(`.topnav [data-section="${section}"]`)
}

function activeSection() {
  return wrapper!.find('.topnav .active').attributes('data-section')
}

beforeEach(() => {
  localStorage.clear()
  host.calls = []
  host.opened = []
  host.imports = 0
  host.answers = {
    'plugin:app|version': () => '0.2.6',
    'plugin:sql|load': () => 'sqlite:lrv.db',
    'plugin:sql|execute': () => ({ rowsAffected: 0, lastInsertId: 0 }),
    'plugin:sql|select': () => [],
    'plugin:credentials|get': () => null,
    discover_mt5: () => ({ instances: [], common_files: null }),
  }
  dashboards.created = []
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  localStorage.clear()
})

describe('sections', () => {
  it('opens a stored section that is not a key as the tester, and overwrites it on the next change', async () => {
    localStorage.setItem('lrv.section', 'history')
    await mountApp()
    expect(activeSection()).toBe('tester')
    expect(localStorage.getItem('lrv.section')).toBe('history')
    await nav('optimizer').trigger('click')
    expect(localStorage.getItem('lrv.section')).toBe('optimizer')
  })

  it('shows the remembered section first and sets the list content when entering the list sections', async () => {
    localStorage.setItem('lrv.section', 'duka')
    await mountApp()
    expect(activeSection()).toBe('duka')
    await nav('portfolios').trigger('click')
    expect(localStorage.getItem('lrv.list.contentMode')).toBe('portfolios')
    await nav('settings').trigger('click')
    expect(localStorage.getItem('lrv.list.contentMode')).toBe('portfolios')
    await nav('backtests').trigger('click')
    expect(localStorage.getItem('lrv.list.contentMode')).toBe('backtests')
  })

  it('orders the navigation with the import button after the fourth section', async () => {
    await mountApp()
    const labels = wrapper!.findAll('.topnav-middle button').map((b) => b.text())
    expect(labels).toEqual(['Strategy Tester', 'Backtests', 'Portfolios', 'Optimizer', 'Import HTML', 'Dukascopy', 'Settings'])
    expect(wrapper!.find('.topnav-import').attributes('title')).toBe('Import HTML')
  })

  it('keeps the open backtest while moving between sections', async () => {
    localStorage.setItem('lrv.section', 'backtests')
    await mountApp()
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
    expect(wrapper!.find('[data-testid="open-7"]').exists()).toBe(false)
    await nav('optimizer').trigger('click')
    await nav('backtests').trigger('click')
    expect(wrapper!.find('[data-testid="open-7"]').exists()).toBe(false)
    expect(wrapper!.find('[data-testid="dashboard"]').attributes('data-id')).toBe('7')
  })

  it('shows the dashboard of an opened backtest and the list again on its back', async () => {
    localStorage.setItem('lrv.section', 'backtests')
    await mountApp()
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
    expect(dashboards.created).toEqual([7])
    await wrapper!.find('[data-testid="dash-back"]').trigger('click')
    expect(wrapper!.find('[data-testid="dashboard"]').exists()).toBe(false)
    expect(wrapper!.find('[data-testid="open-7"]').exists()).toBe(true)
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
    expect(dashboards.created).toEqual([7, 7])
  })

  it('brings the list back when the button of the section already shown is pressed', async () => {
    localStorage.setItem('lrv.section', 'backtests')
    await mountApp()
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
    await nav('backtests').trigger('click')
    expect(wrapper!.find('[data-testid="dashboard"]').exists()).toBe(false)
    expect(wrapper!.find('[data-testid="open-7"]').exists()).toBe(true)
    expect(activeSection()).toBe('backtests')
  })

  it('closes an open backtest for "Import HTML", shows the list and starts its import', async () => {
    localStorage.setItem('lrv.section', 'backtests')
    await mountApp()
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
    await nav('settings').trigger('click')
    await wrapper!.find('.topnav-import').trigger('click')
    await flushPromises()
    expect(activeSection()).toBe('backtests')
    expect(wrapper!.find('[data-testid="open-7"]').exists()).toBe(true)
    expect(host.imports).toBe(1)
  })

  it('opens the web site through the opener', async () => {
    await mountApp()
    await wrapper!.find('[data-testid="go-web"]').trigger('click')
    expect(host.opened).toEqual(['https://lorvane.studio'])
  })
})

describe('the list beside an open dashboard', () => {
  async function openDashboard(mode: string | null, height?: string) {
    localStorage.setItem('lrv.section', 'backtests')
    if (mode !== null) localStorage.setItem('lrv.bt.listMode', mode)
    if (height !== undefined) localStorage.setItem('lrv.bt.bottomH', height)
    await mountApp()
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
  }

  function shown() {
    return ['list-sidebar', 'list-bottom', 'list-bar'].filter((id) => wrapper!.find(`[data-testid="${id}"]`).exists())
  }

  it.each([
    [null, ['list-bottom']],
    ['bottom', ['list-bottom']],
    ['sidebar', ['list-sidebar']],
    ['hidden', ['list-bar']],
    ['floating', []],
  ])('list mode %j shows %j', async (mode, places) => {
    await openDashboard(mode)
    expect(shown()).toEqual(places)
  })

  it('shows no list without an open dashboard', async () => {
    localStorage.setItem('lrv.section', 'backtests')
    await mountApp()
    expect(shown()).toEqual([])
  })

  function drag(from: number, to: number) {
    wrapper!.find('[data-testid="list-resize"]').element.dispatchEvent(new MouseEvent('mousedown', { clientY: from, bubbles: true }))
    expect(document.body.style.userSelect).toBe('none')
    window.dispatchEvent(new MouseEvent('mousemove', { clientY: to }))
    window.dispatchEvent(new MouseEvent('mouseup'))
    expect(document.body.style.userSelect).toBe('')
  }

  function height() {
    return (wrapper!.find('[data-testid="list-bottom"]').element as HTMLElement).style.height
  }

  it.each([
    ['280', 800, -200, '700'],
    ['280', 800, 790, '290'],
    ['280', 200, 2000, '120'],
    ['500', 400, 500, '400'],
  ])('from a stored height %j, a drag from %j to %j stores %j', async (stored, from, to, expected) => {
    await openDashboard('bottom', stored)
    drag(from, to)
    await flushPromises()
    expect(localStorage.getItem('lrv.bt.bottomH')).toBe(expected)
    expect(height()).toBe(`${expected}px`)
  })

  it('stops following the pointer after the button is released', async () => {
    await openDashboard('bottom')
    drag(500, 400)
    window.dispatchEvent(new MouseEvent('mousemove', { clientY: 0 }))
    expect(localStorage.getItem('lrv.bt.bottomH')).toBe('380')
  })

  it('shows an unusable stored height within the bounds', async () => {
    await openDashboard('bottom', 'tall')
    expect(height()).toBe('280px')
    wrapper!.unmount()
    await openDashboard('bottom', '5000')
    expect(height()).toBe('700px')
  })

  it('switches the hidden list to the bottom at the remembered height', async () => {
    await openDashboard('hidden', '333')
    const bar = wrapper!.find('[data-testid="list-bar"]')
    expect(bar.text()).toBe('List at bottom')
    expect(bar.attributes('title')).toBe('List at bottom')
    await bar.trigger('click')
    expect(shown()).toEqual(['list-bottom'])
    expect(height()).toBe('333px')
    expect(localStorage.getItem('lrv.bt.listMode')).toBe('bottom')
  })

  it('takes a list mode changed elsewhere when told by the window event', async () => {
    await openDashboard('bottom')
    localStorage.setItem('lrv.bt.listMode', 'sidebar')
    window.dispatchEvent(new Event('lrv-listmode-changed'))
    await flushPromises()
    expect(shown()).toEqual(['list-sidebar'])
    localStorage.setItem('lrv.bt.listMode', '')
    window.dispatchEvent(new Event('lrv-listmode-changed'))
    await flushPromises()
    expect(shown()).toEqual(['list-sidebar'])
  })
})

describe('routing between the lists and the dashboards', () => {
  async function send(testid: string, value: unknown = null) {
    const button = wrapper!.find(`[data-testid="${testid}"]`)
    ;(button.element as HTMLElement).dataset.value = JSON.stringify(value)
    await button.trigger('click')
    await flushPromises()
  }

  function propsOf(testid: string) {
    return JSON.parse(wrapper!.find(`[data-testid="${testid}"]`).attributes('data-props')!)
  }

  it('opens a portfolio from its list and returns to the list on back', async () => {
    localStorage.setItem('lrv.section', 'portfolios')
    await mountApp()
    await send('pfs-page-openPf', 5)
    expect(propsOf('pf-dash')).toEqual({ portfolioId: 5 })
    expect(wrapper!.find('[data-testid="pfs-page"]').exists()).toBe(false)
    await send('pf-dash-back')
    expect(wrapper!.find('[data-testid="pf-dash"]').exists()).toBe(false)
    expect(wrapper!.find('[data-testid="pfs-page"]').exists()).toBe(true)
  })

  it.each([
    ['a member of the list page', 'pfs-page-open'],
    ['a member chip of the dashboard', 'pf-dash-open'],
  ])('opens the backtest of %s in the backtests section, keeping the portfolio open', async (_, event) => {
    localStorage.setItem('lrv.section', 'portfolios')
    await mountApp()
    if (event === 'pf-dash-open') await send('pfs-page-openPf', 5)
    await send(event, 7)
    expect(activeSection()).toBe('backtests')
    expect(wrapper!.find('[data-testid="dashboard"]').attributes('data-id')).toBe('7')
    await nav('portfolios').trigger('click')
    expect(wrapper!.find(event === 'pf-dash-open' ? '[data-testid="pf-dash"]' : '[data-testid="pfs-page"]').exists()).toBe(true)
  })

  it.each([
    ['sidebar', 'sidebar'],
    ['bottom', 'bottom'],
  ])('the %s list opens what it shows, marks the open one and changes its place and content', async (mode, testid) => {
    localStorage.setItem('lrv.bt.listMode', mode)
    await mountApp()
    await nav('portfolios').trigger('click')
    await send('pfs-page-openPf', 5)
    expect(propsOf(testid)).toMatchObject({ activeId: 5, contentMode: 'portfolios' })
    await send(`${testid}-select`, 9)
    expect(propsOf('pf-dash')).toEqual({ portfolioId: 9 })
    await send(`${testid}-set-content`, 'backtests')
    expect(localStorage.getItem('lrv.list.contentMode')).toBe('backtests')
    expect(propsOf(testid)).toMatchObject({ activeId: null, contentMode: 'backtests' })
    await send(`${testid}-select`, 3)
    expect(activeSection()).toBe('backtests')
    expect(wrapper!.find('[data-testid="dashboard"]').attributes('data-id')).toBe('3')
    expect(propsOf(testid)).toMatchObject({ activeId: 3, contentMode: 'backtests' })
    const next = mode === 'sidebar' ? 'bottom' : 'sidebar'
    await send(`${testid}-set-mode`, next)
    expect(localStorage.getItem('lrv.bt.listMode')).toBe(next)
    expect(wrapper!.find(`[data-testid="list-${next}"]`).exists()).toBe(true)
  })

  it('shows the tester backtests under the launcher and opens the one selected there', async () => {
    await mountApp()
    const panel = wrapper!.find('[data-testid="tester-backtests-body"] [data-testid="bottom"]')
    // the stub takes the bare hide-mode-btn attribute as the empty text
    expect(JSON.parse(panel.attributes('data-props')!)).toMatchObject({ activeId: null, sourceFilter: 'tester', hideModeBtn: '' })
    await send('bottom-select', 4)
    expect(activeSection()).toBe('backtests')
    expect(wrapper!.find('[data-testid="dashboard"]').attributes('data-id')).toBe('4')
  })
})

describe('start', () => {
  it('shows the version that came from the host', async () => {
    await mountApp()
    expect(wrapper!.find('[data-testid="version"]').text()).toBe('v0.2.6')
  })

  it('ends the start at a failed discovery without a word, and the frame stays usable', async () => {
    delete host.answers.discover_mt5
    await mountApp()
    await vi.waitFor(() => expect(host.calls).toContain('discover_mt5'))
    await flushPromises()
    expect(host.calls).toEqual(['plugin:app|version', 'plugin:updater|check', 'discover_mt5'])
    expect(wrapper!.find('[data-testid="start-status"]').exists()).toBe(false)
    expect(wrapper!.find('[data-testid="launcher"]').exists()).toBe(true)
    await nav('backtests').trigger('click')
    await wrapper!.find('[data-testid="open-7"]').trigger('click')
    expect(wrapper!.find('[data-testid="list-bottom"]').exists()).toBe(true)
  })

  it('names a library that cannot be read in the status line at start, and ends the start there', async () => {
    const damaged = 'the database /h/lrv.db is damaged (page 3); nothing was written to it'
    vi.spyOn(cloud, 'loadCloudCache').mockRejectedValueOnce(damaged)
    await mountApp()
    await flushPromises()
    expect(wrapper!.find('[data-testid="start-status"]').text()).toBe(`Database error: ${damaged}`)
    expect(host.calls).not.toContain('discover_mt5')
    expect(wrapper!.find('[data-testid="launcher"]').exists()).toBe(true)
  })

  it('runs the terminal steps after discovery: experts and accounts, the cached symbols, the terminal state', async () => {
    host.answers.discover_mt5 = () => ({
      instances: [
        {
          platform: 'mt5',
          data_dir: '/appdata/T/ABC',
          install_dir: '/brokers/Demo Broker',
          terminal_exe: '/brokers/Demo Broker/terminal64.exe',
          broker_hint: 'Demo Broker',
          installed: true,
          has_tester: true,
        },
      ],
      common_files: null,
    })
    host.answers.list_experts = () => [{ rel_path: 'MyEA', name: 'MyEA' }]
    host.answers.list_accounts = () => []
    host.answers.read_symbols_export = () => null
    host.answers.terminal_holder = () => null
    await mountApp()
    // the steps chain through several awaits; a loaded machine may need more than one flush
    await vi.waitFor(() => expect(host.calls).toContain('plugin:path|resolve_directory'))
    expect(host.calls.filter((c) => c !== 'plugin:app|version')).toEqual([
      'plugin:updater|check',
      'discover_mt5',
      'list_experts',
      'list_accounts',
      'terminal_holder',
      // a tester run an earlier start left running is taken up again
      'recorded_backtest',
      'read_symbols_export',
      'terminal_holder',
      // the proposal watcher's first pass, started last
      'plugin:path|resolve_directory',
    ])
    expect(wrapper!.find('[data-testid="terminal-select"]').text()).toBe('Demo Broker')
    expect(wrapper!.find('[data-testid="expert-label"]').text()).toBe('Expert (1)')
    expect(localStorage.getItem('lrv.terminal')).toBe('/appdata/T/ABC')
  })

  it('shows no status when every step succeeds', async () => {
    await mountApp()
    await flushPromises()
    expect(wrapper!.find('[data-testid="start-status"]').exists()).toBe(false)
  })

  it('stops listening to list-mode changes when unmounted', async () => {
    await mountApp()
    const remove = vi.spyOn(window, 'removeEventListener')
    wrapper!.unmount()
    wrapper = null
    expect(remove.mock.calls.some(([name]) => name === 'lrv-listmode-changed')).toBe(true)
    remove.mockRestore()
  })
})

describe('the theme button', () => {
  it('shows a sun in the dark theme, a moon otherwise, and toggles the theme', async () => {
    await mountApp()
    const button = () => wrapper!.find('[data-testid="theme-toggle"]')
    const before = document.documentElement.getAttribute('data-theme')
    expect(button().find('[data-icon]').attributes('data-icon')).toBe(before === 'dark' ? 'sun' : 'moon')
    await button().trigger('click')
    const after = document.documentElement.getAttribute('data-theme')
    expect(after).not.toBe(before)
    expect(button().find('[data-icon]').attributes('data-icon')).toBe(after === 'dark' ? 'sun' : 'moon')
  })
})
