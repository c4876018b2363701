import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import SettingsPage from '../../src/settings/SettingsPage.vue'
import { setThemeStyle } from '../../src/kit/themeStore'

const host = vi.hoisted(() => ({
  calls: [] as Array<{ name: string; args: Record<string, unknown> }>,
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
  messages: [] as string[],
  confirmAnswer: false,
  opened: null as string | null,
}))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn(async (name: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ name, args })
    const answer = host.answers[name]
    if (!answer) throw `Command ${name} not found`
    return answer(args)
  }),
}))

vi.mock('../../src/host/dialog', () => ({
  message: vi.fn(async (text: string) => void host.messages.push(text)),
  confirm: vi.fn(async () => host.confirmAnswer),
  open: vi.fn(async () => host.opened),
}))

let wrapper: VueWrapper | null = null
const sent = (name: string) => host.calls.filter((c) => c.name === name).map((c) => c.args)

async function mountPage() {
  wrapper = mount(SettingsPage, { global: { plugins: [i18nInstance] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

beforeEach(() => {
  Object.assign(host, { calls: [], messages: [], confirmAnswer: false, opened: null })
  host.answers = { duka_total_size: () => 1536 }
  localStorage.clear()
  setThemeStyle('modern')
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  localStorage.clear()
})

describe('SettingsPage', () => {
  it('opens on General with the four tabs and shows one tab at a time', async () => {
    const w = await mountPage()
    expect(w.findAll('[role="tab"]').map((b) => b.text())).toEqual(['General', 'Interface', 'Dukascopy', 'Claude Code'])
    expect(w.get('[data-testid="settings-tab-general"]').attributes('aria-selected')).toBe('true')
    expect(w.get('[data-testid="settings-duka"]').isVisible()).toBe(false)
    await w.get('[data-testid="settings-tab-duka"]').trigger('click')
    expect(w.get('[data-testid="settings-duka"]').isVisible()).toBe(true)
    expect(w.get('.settings-page').classes()).toContain('settings-wide')
  })

  it('hides the theme row in the classic style and announces every list layout click', async () => {
    localStorage.setItem('lrv.bt.listMode', 'sidebar')
    const events: string[] = []
    const listen = () => events.push(String(localStorage.getItem('lrv.bt.listMode')))
    window.addEventListener('lrv-listmode-changed', listen)
    const w = await mountPage()
    expect(w.get('[data-testid="ui-list-sidebar"]').classes()).toContain('active')
    await w.get('[data-testid="ui-list-sidebar"]').trigger('click')
    await w.get('[data-testid="ui-list-hidden"]').trigger('click')
    window.removeEventListener('lrv-listmode-changed', listen)
    expect(events).toEqual(['sidebar', 'hidden'])
    expect(w.get('[data-testid="ui-list-hidden"]').classes()).toContain('active')

    expect(w.find('[data-testid="ui-theme-row"]').exists()).toBe(true)
    await w.get('[data-testid="ui-style-classic"]').trigger('click')
    expect(w.find('[data-testid="ui-theme-row"]').exists()).toBe(false)
    expect(document.documentElement.getAttribute('data-theme')).toBe('classic')
    await w.get('[data-testid="ui-style-modern"]').trigger('click')
    expect(w.find('[data-testid="ui-theme-row"]').exists()).toBe(true)
  })

  it('without a folder disables scan and clearing and shows no size', async () => {
    const w = await mountPage()
    expect(sent('duka_total_size')).toEqual([])
    expect(w.get('[data-testid="duka-size"]').text()).toBe('—')
    expect(w.get('[data-testid="duka-scan"]').attributes('disabled')).toBeDefined()
    expect(w.get('[data-testid="duka-clear-all"]').attributes('disabled')).toBeDefined()
    const gmt = w.get('[data-testid="duka-gmt"]').element as HTMLSelectElement
    expect(gmt.selectedOptions[0].text).toBe('GMT+2')
    expect((w.get('[data-testid="duka-dst"]').element as HTMLSelectElement).selectedOptions[0].text).toBe('USA (US)')
  })

  it('reads the size of a stored folder, scans it and clears only after a yes', async () => {
    localStorage.setItem('lrv.duka.dir', '/cache')
    host.answers.duka_scan_dir = () => ({
      symbols: [
        { feed: 'EURUSD', tick_files: 40, m1_files: 2, bytes: 5_242_880 },
        { feed: 'XAUUSD', tick_files: 3, m1_files: 0, bytes: 1536 },
        { feed: 'OLD', tick_files: 1, m1_files: 0, bytes: 0 },
      ],
      total_bytes: 5_244_416,
    })
    host.answers.duka_clear_all = () => ({ removed_files: 46, kept_files: 0, kept_folders: [] })
    const w = await mountPage()
    expect(sent('duka_total_size')).toEqual([{ destDir: '/cache' }])
    expect(w.get('[data-testid="duka-size"]').text()).toBe('1.5 KB')
    await w.get('[data-testid="duka-scan"]').trigger('click')
    await flushPromises()
    expect(w.findAll('[data-testid="scan-size"]').map((c) => c.text())).toEqual(['5.0 MB', '2 KB', '0 KB'])
    expect(w.get('[data-testid="scan-hint"]').text()).toBe('Symbols found: 3. Coverage will appear in the loader for known symbols.')
    expect(w.get('[data-testid="duka-size"]').text()).toBe('5.0 MB')

    await w.get('[data-testid="duka-clear-all"]').trigger('click')
    await flushPromises()
    expect(sent('duka_clear_all')).toEqual([])
    host.confirmAnswer = true
    host.answers.duka_total_size = () => 0
    await w.get('[data-testid="duka-clear-all"]').trigger('click')
    await flushPromises()
    expect(sent('duka_clear_all')).toEqual([{ destDir: '/cache' }])
    expect(w.get('[data-testid="duka-size"]').text()).toBe('—')
    expect(host.messages).toEqual(['Files deleted: 46\nAll history deleted'])

    host.answers.duka_clear_all = () => ({ removed_files: 3, kept_files: 1, kept_folders: ['EURUSD', 'Music'] })
    await w.get('[data-testid="duka-clear-all"]').trigger('click')
    await flushPromises()
    expect(host.messages.at(-1)).toBe('Files deleted: 3\nFound in folder: EURUSD, Music')

    const failed = '/cache/USDJPY/2024/00/05: Permission denied (os error 13)'
    host.answers.duka_clear_all = () => ({ removed_files: 6, kept_files: 0, kept_folders: ['USDJPY'], failed })
    await w.get('[data-testid="duka-clear-all"]').trigger('click')
    await flushPromises()
    expect(host.messages.at(-1)).toBe(`Files deleted: 6\nFound in folder: USDJPY\n${failed}`)
  })

  it('sets the folder from the dialog or the default and shows a failure unchanged', async () => {
    const w = await mountPage()
    await w.get('[data-testid="duka-choose"]').trigger('click')
    await flushPromises()
    expect(localStorage.getItem('lrv.duka.dir')).toBeNull()
    host.opened = '/home/u/Documents/History'
    await w.get('[data-testid="duka-choose"]').trigger('click')
    await flushPromises()
    expect(localStorage.getItem('lrv.duka.dir')).toBe('/home/u/Documents/History')
    expect(sent('duka_total_size')).toEqual([{ destDir: '/home/u/Documents/History' }])

    host.answers.duka_default_dir = () => Promise.reject('cannot resolve home/documents dir')
    await w.get('[data-testid="duka-default"]').trigger('click')
    await flushPromises()
    expect(host.messages).toEqual(['cannot resolve home/documents dir'])
    expect(localStorage.getItem('lrv.duka.dir')).toBe('/home/u/Documents/History')

    await w.get('[data-testid="duka-threads"]').setValue('')
    expect(localStorage.getItem('lrv.duka.threads')).toBe('')
    await w.get('[data-testid="duka-gmt"]').setValue('-12')
    expect(localStorage.getItem('lrv.duka.gmt')).toBe('-12')
  })
})
