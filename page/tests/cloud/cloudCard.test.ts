import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Cloud } from '../../src/cloud/cloudService'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { KEY, OTHER_KEY, openTestCloud, until, type TestCloud } from './testCloud'

const holder = vi.hoisted(() => ({ cloud: null as Cloud | null }))
vi.mock('../../src/cloud/cloud', () => ({
  get cloud() {
    return holder.cloud
  },
}))

const { default: CloudCard } = await import('../../src/cloud/CloudCard.vue')

let c: TestCloud
let w: VueWrapper

async function mountCard(key: string | null = KEY) {
  c = await openTestCloud({ key })
  holder.cloud = c.cloud
  w = mount(CloudCard, { global: { plugins: [i18nInstance] } })
  await flushPromises()
}

const el = (id: string) => w.find(`[data-testid="${id}"]`)

beforeEach(() => {
  i18nInstance.global.locale.value = 'en'
})
afterEach(async () => {
  w.unmount()
  await c.close()
})

describe('the cloud card', () => {
  it('shows the stored key masked, in clear on the eye, and no account yet', async () => {
    await mountCard()
    const input = el('cloud-key').element as HTMLInputElement
    expect([input.value, input.type, input.getAttribute('autocomplete'), input.getAttribute('spellcheck')]).toEqual([KEY, 'password', 'off', 'false'])
    await el('cloud-reveal').trigger('click')
    expect(input.type).toBe('text')
    expect(el('cloud-connected').exists()).toBe(false)
    expect(el('cloud-hint').text()).toBe('Enter your API key and press “Connect”.')
    expect(el('cloud-disconnect').exists()).toBe(true)
  })

  it('connects with Enter, reads "Checking…" meanwhile, then shows the account e-mail', async () => {
    await mountCard(null)
    expect(el('cloud-connect').attributes('disabled')).toBeDefined()
    expect(el('cloud-disconnect').exists()).toBe(false)
    await el('cloud-key').setValue(`  ${OTHER_KEY} `)
    const release = c.server.hold('GET', '/auth/me')
    await el('cloud-key').trigger('keydown', { key: 'Enter' })
    await c.server.arrived('GET', '/auth/me')
    await flushPromises()
    expect(el('cloud-connect').text()).toBe('Checking…')
    expect(el('cloud-connect').attributes('disabled')).toBeDefined()
    expect(el('cloud-hint').exists()).toBe(false)
    release()
    await until(() => c.cloud.isCloudConnected.value)
    await flushPromises()
    expect(el('cloud-connected').text()).toBe('Connected')
    expect(el('cloud-email').text()).toBe('bob@example.com')
    expect(el('cloud-connect').text()).toBe('Connect')
    expect(c.credentials.value).toBe(OTHER_KEY)
  })

  it.each<[string, () => void, string, string | null]>([
    ['a wrong key', () => undefined, 'Invalid API key — check it in the Lorvane portal.', 'Invalid API key'],
    ['no connection', () => c.server.hook('GET', '/auth/me', { drop: true }), 'Cannot reach the server. Check your network and API URL.', null],
    ['a server failure', () => c.server.hook('GET', '/auth/me', { status: 502, body: '' }), 'Server returned an error (HTTP 502). Try again later.', 'HTTP 502'],
    [
      'a key the store cannot take',
      () => (c.credentials.failStore = 'credential store: no Secret Service'),
      'Server returned an error (HTTP ?). Try again later.',
      'credential store: no Secret Service',
    ],
  ])('shows %s by its kind with the detail beneath', async (_name, setUp, text, detail) => {
    await mountCard(null)
    setUp()
    await el('cloud-key').setValue('wrong-key')
    await el('cloud-connect').trigger('click')
    await until(() => c.cloud.accountError.value !== null)
    await flushPromises()
    expect(el('cloud-error').find('div').text()).toBe(text)
    if (detail !== null) expect(el('cloud-error-detail').text()).toBe(detail)
    expect(el('cloud-connected').exists()).toBe(false)
  })

  it('disconnects: empties the field, forgets the key and the account', async () => {
    await mountCard()
    await c.cloud.connectAccount(KEY)
    await flushPromises()
    await el('cloud-disconnect').trigger('click')
    await flushPromises()
    expect((el('cloud-key').element as HTMLInputElement).value).toBe('')
    expect(c.credentials.value).toBeNull()
    expect(el('cloud-email').exists()).toBe(false)
    expect(el('cloud-disconnect').exists()).toBe(false)
  })

  it('shows a server message with markup as text', async () => {
    await mountCard()
    c.server.hook('GET', '/auth/me', { status: 500, body: { error: '<b id="injected">bold</b>' } })
    await el('cloud-connect').trigger('click')
    await until(() => c.cloud.accountError.value !== null)
    await flushPromises()
    expect(el('cloud-error-detail').text()).toBe('<b id="injected">bold</b>')
    expect(w.find('#injected').exists()).toBe(false)
  })
})
