import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { Cloud } from '../../src/cloud/cloudService'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { releasesOf } from '../../src/settings/releaseList'
import { openTestCloud, type TestCloud } from '../cloud/testCloud'

const holder = vi.hoisted(() => ({ cloud: null as Cloud | null }))
vi.mock('../../src/cloud/cloud', () => ({
  get cloud() {
    return holder.cloud
  },
}))

const { default: ReleaseHistory } = await import('../../src/settings/ReleaseHistory.vue')

let c: TestCloud
let w: VueWrapper

afterEach(async () => {
  w.unmount()
  await c.close()
})

async function mountHistory() {
  c = await openTestCloud()
  holder.cloud = c.cloud
  i18nInstance.global.locale.value = 'en'
  w = mount(ReleaseHistory, { global: { plugins: [i18nInstance] } })
}

const el = (id: string) => w.get(`[data-testid="${id}"]`)
const note = () => w.find('[data-testid="release-note"]')
const requests = () => c.server.requests('GET', '/releases').length

async function toggle() {
  await el('release-toggle').trigger('click')
}

async function settled(done: () => boolean) {
  for (let i = 0; i < 500 && !done(); i++) {
    await flushPromises()
    await new Promise((r) => setTimeout(r, 1))
  }
  expect(done()).toBe(true)
}

describe('the version history', () => {
  it('loads when first opened, shows each release as text and asks only once', async () => {
    await mountHistory()
    expect(w.find('[data-testid="release-list"]').exists()).toBe(false)
    const release = c.server.hold('GET', '/releases', {
      status: 200,
      body: {
        items: [
          { version: '0.2.7', pub_date: '2025-06-01T12:00:00Z', notes: '<b>Faster</b>\n- imports' },
          { version: '0.2.6', pub_date: '2025-05-01' },
        ],
      },
    })
    await toggle()
    expect(el('release-toggle').attributes('aria-expanded')).toBe('true')
    expect(note().text()).toBe('Loading…')
    await c.server.arrived('GET', '/releases')
    release()
    await settled(() => w.findAll('[data-testid="release"]').length === 2)
    const releases = w.findAll('[data-testid="release"]')
    expect(releases.map((r) => [r.get('[data-testid="release-version"]').text(), r.get('[data-testid="release-date"]').text()])).toEqual([
      ['v0.2.7', '2025-06-01'],
      ['v0.2.6', '2025-05-01'],
    ])
    expect((releases[0].get('[data-testid="release-notes"]').element as HTMLElement).textContent).toBe('<b>Faster</b>\n- imports')
    expect(releases[0].find('b').exists()).toBe(false)
    expect(releases[1].find('[data-testid="release-notes"]').exists()).toBe(false)
    await toggle()
    expect(w.find('[data-testid="release-list"]').exists()).toBe(false)
    await toggle()
    await flushPromises()
    expect(requests()).toBe(1)
  })

  it('shows an error or no releases, and asks again on the next opening', async () => {
    await mountHistory()
    c.server.hook('GET', '/releases', { status: 503, body: { error: 'maintenance' } })
    await toggle()
    await settled(() => note().exists() && note().text() === 'maintenance')
    await toggle()
    c.server.hook('GET', '/releases', { status: 200, body: { items: [] } })
    await toggle()
    await settled(() => requests() === 2 && note().exists() && note().text() === 'No releases yet.')
    await toggle()
    await toggle()
    await settled(() => requests() === 3)
  })
})

describe('the release list', () => {
  it.each([
    [null, []],
    [{ items: 'v1' }, []],
    [{ items: [null, 5, { version: 7 }, { version: '1.0', pub_date: 3, notes: { x: 1 } }] }, [{ version: '1.0', pub_date: '' }]],
  ])('of %j is %j', (answer, releases) => {
    expect(releasesOf(answer)).toEqual(releases)
  })
})
