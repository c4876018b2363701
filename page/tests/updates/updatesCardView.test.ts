import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import SettingsPage from '../../src/settings/SettingsPage.vue'
import type { CloudRequest } from '../../src/updates/releaseHistory'
import { answer, newFakeUpdater, update027, type FakeUpdater } from './fakeUpdater'

const host = vi.hoisted(() => ({ fake: null as unknown as FakeUpdater }))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn((name: string, args: Record<string, unknown> = {}) => answer(host.fake, name, args)),
}))

type Store = typeof import('../../src/updates/updateStore')

let wrapper: VueWrapper | null = null
let store: Store

// The card on a fresh store, as the settings page mounts it.
async function mountCard(props: { cloudRequest?: CloudRequest } = {}) {
  vi.resetModules()
  store = await import('../../src/updates/updateStore')
  const UpdatesCard = (await import('../../src/updates/UpdatesCard.vue')).default
  wrapper = mount(UpdatesCard, { props, global: { plugins: [i18nInstance] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

const text = (id: string) => wrapper!.get(`[data-testid="${id}"]`).text()
const has = (id: string) => wrapper!.find(`[data-testid="${id}"]`).exists()

beforeEach(() => {
  host.fake = newFakeUpdater()
  localStorage.clear()
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  localStorage.clear()
})

describe('UpdatesCard', () => {
  it('shows the title, the version and the automatic-update box', async () => {
    localStorage.setItem('lrv.updates.auto', '0')
    const w = await mountCard()
    expect(w.get('h3').text()).toBe('Updates')
    expect(text('updates-version')).toBe('v0.2.6')
    const box = w.get<HTMLInputElement>('[data-testid="updates-auto"]')
    expect(box.element.checked).toBe(false)
    await box.setValue(true)
    expect(localStorage.getItem('lrv.updates.auto')).toBe('1')
    expect(store.autoUpdate.value).toBe(true)
  })

  it('checks and says up to date only after a check that found nothing', async () => {
    let release!: (u: null) => void
    host.fake.check = () => new Promise((r) => (release = r))
    await mountCard()
    expect(has('updates-up-to-date')).toBe(false)
    await wrapper!.get('[data-testid="updates-check"]').trigger('click')
    expect(text('updates-check')).toBe('Checking…')
    expect(wrapper!.get('[data-testid="updates-check"]').attributes('disabled')).toBeDefined()
    release(null)
    await flushPromises()
    expect(text('updates-up-to-date')).toBe('You are on the latest version.')
    expect(text('updates-check')).toBe('Check')
  })

  it('offers a found update with its notes as text, shows the download and then Restart', async () => {
    host.fake.check = async () => ({ ...update027, notes: '<b>Faster</b> imports.\nSecond line.' })
    await mountCard()
    await wrapper!.get('[data-testid="updates-check"]').trigger('click')
    await flushPromises()
    expect(text('updates-found')).toBe('Version 0.2.7 available')
    const notes = wrapper!.get('[data-testid="updates-notes"]')
    expect(notes.text()).toBe('<b>Faster</b> imports.\nSecond line.')
    expect(notes.find('b').exists()).toBe(false)

    await wrapper!.get('[data-testid="updates-install"]').trigger('click')
    expect(text('updates-downloading')).toBe('Downloading…')
    host.fake.queued.push({ event: 'Started', contentLength: 10 }, { event: 'Progress', chunkLength: 4 })
    await vi.waitFor(() => expect(text('updates-downloading')).toBe('Downloading… 40%'))
    expect(has('updates-notes')).toBe(false)
    host.fake.install!.resolve(null)
    await vi.waitFor(() => expect(has('updates-restart')).toBe(true))
    await wrapper!.get('[data-testid="updates-restart"]').trigger('click')
    expect(host.fake.calls.map((c) => c.name)).toContain('plugin:process|restart')
  })

  it('shows a failure under the row and no up-to-date text', async () => {
    host.fake.check = async () => {
      throw 'the update check answered HTTP 502'
    }
    await mountCard()
    await wrapper!.get('[data-testid="updates-check"]').trigger('click')
    await flushPromises()
    expect(text('updates-error')).toBe('the update check answered HTTP 502')
    expect(has('updates-up-to-date')).toBe(false)
    expect(text('updates-check')).toBe('Check')
  })

  it('shows a check that reached no server as the plain offline line, the address only in its tooltip', async () => {
    const transport = 'error sending request for url (http://127.0.0.1:1/api/studio/updates/linux/x86_64/0.2.6): Could not connect to server'
    host.fake.check = async () => {
      throw transport
    }
    await mountCard()
    await wrapper!.get('[data-testid="updates-check"]').trigger('click')
    await flushPromises()
    const line = wrapper!.get('[data-testid="updates-error"]')
    expect(line.text()).toBe('Cannot reach the server. Check your network and API URL.')
    expect(line.text()).not.toContain('127.0.0.1')
    expect(line.attributes('title')).toBe(transport)
    expect(line.classes()).toContain('offline')
  })
})

describe('version history', () => {
  it('is left out without the cloud client', async () => {
    await mountCard()
    expect(has('updates-changelog')).toBe(false)
  })

  it('loads when opened, keeps a non-empty list and shows notes as text', async () => {
    const paths: string[] = []
    const request: CloudRequest = async (path) => {
      paths.push(path)
      return {
        items: [
          { version: '0.2.6', pub_date: '2025-04-01T08:00:00Z', notes: '<i>x</i>' },
          { version: '0.2.5' },
        ],
      }
    }
    await mountCard({ cloudRequest: request })
    expect(has('updates-releases')).toBe(false)
    await wrapper!.get('[data-testid="updates-changelog"]').trigger('click')
    await flushPromises()
    const items = wrapper!.findAll('[data-testid="release-item"]')
    const part = (i: number, id: string) => items[i].find(`[data-testid="${id}"]`)
    expect([part(0, 'release-version').text(), part(0, 'release-date').text(), part(0, 'release-notes').text()]).toEqual([
      'v0.2.6',
      '2025-04-01',
      '<i>x</i>',
    ])
    expect([part(1, 'release-version').text(), part(1, 'release-date').text(), part(1, 'release-notes').exists()]).toEqual([
      'v0.2.5',
      '',
      false,
    ])
    expect(items[0].find('i').exists()).toBe(false)
    await wrapper!.get('[data-testid="updates-changelog"]').trigger('click')
    expect(has('updates-releases')).toBe(false)
    await wrapper!.get('[data-testid="updates-changelog"]').trigger('click')
    await flushPromises()
    expect(paths).toEqual(['/releases'])
  })

  it('shows loading, then the error, and asks again at the next opening', async () => {
    let fail!: (e: unknown) => void
    const answers = [
      () => new Promise((_, reject) => (fail = reject)),
      async () => ({ items: [] }),
      async () => ({ items: [{ version: '0.2.6' }] }),
    ]
    let n = 0
    await mountCard({ cloudRequest: () => answers[n++]() })
    const toggle = () => wrapper!.get('[data-testid="updates-changelog"]').trigger('click')
    await toggle()
    expect(text('updates-releases')).toBe('Loading…')
    fail('HTTP 503')
    await flushPromises()
    expect(text('updates-releases-error')).toBe('HTTP 503')
    await toggle()
    await toggle()
    await flushPromises()
    expect(text('updates-releases')).toBe('No releases yet.')
    await toggle()
    await toggle()
    await flushPromises()
    expect(wrapper!.findAll('[data-testid="release-item"]')).toHaveLength(1)
    expect(n).toBe(3)
  })
})

describe('UpdateBanner', () => {
  async function mountBanner() {
    vi.resetModules()
    store = await import('../../src/updates/updateStore')
    const UpdateBanner = (await import('../../src/updates/UpdateBanner.vue')).default
    wrapper = mount(UpdateBanner, { global: { plugins: [i18nInstance] }, attachTo: document.body })
    await flushPromises()
  }

  async function installed(found: typeof update027) {
    host.fake.check = async () => found
    await store.checkForUpdate()
    const done = store.installUpdate()
    await vi.waitFor(() => expect(host.fake.install).not.toBeNull())
    host.fake.install!.resolve(null)
    await done
    await flushPromises()
  }

  it('shows nothing until the update is installed, then offers the restart', async () => {
    await mountBanner()
    expect(has('update-banner')).toBe(false)
    await installed(update027)
    expect(text('update-banner-text')).toBe('Update 0.2.7 installed — restart the app to apply.')
    await wrapper!.get('[data-testid="update-banner-restart"]').trigger('click')
    expect(host.fake.calls.map((c) => c.name)).toContain('plugin:process|restart')
  })

  it('fills a missing version with the empty text and shows a failed restart', async () => {
    host.fake.restartError = 'cannot restart: Permission denied'
    await mountBanner()
    await installed({ ...update027, version: undefined as never })
    expect(wrapper!.get('[data-testid="update-banner-text"]').element.textContent).toBe(
      'Update  installed — restart the app to apply.',
    )
    await wrapper!.get('[data-testid="update-banner-restart"]').trigger('click')
    await flushPromises()
    expect(text('update-banner-error')).toBe('cannot restart: Permission denied')
  })
})

describe('settings page', () => {
  it('holds the updates card in its General tab', async () => {
    wrapper = mount(SettingsPage, { global: { plugins: [i18nInstance] }, attachTo: document.body })
    await flushPromises()
    expect(wrapper.get('[data-testid="settings-general"] [data-testid="updates-card"]').isVisible()).toBe(true)
  })
})
