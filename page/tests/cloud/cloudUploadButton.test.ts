import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Cloud } from '../../src/cloud/cloudService'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { parsedReport } from '../support/storedReports'
import { openTestCloud, type TestCloud } from './testCloud'

const holder = vi.hoisted(() => ({ cloud: null as Cloud | null, alerts: [] as [string, unknown][] }))
vi.mock('../../src/cloud/cloud', () => ({
  get cloud() {
    return holder.cloud
  },
}))
vi.mock('../../src/host/dialog', () => ({
  message: async (text: string, options: unknown) => {
    holder.alerts.push([text, options])
    return null
  },
}))

const { default: CloudUploadButton } = await import('../../src/cloud/CloudUploadButton.vue')

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
  holder.cloud = c.cloud
  holder.alerts = []
})
afterEach(() => c.close())

function mountButton(props: { kind: 'backtest' | 'portfolio'; id: number; cloudId: number | null }) {
  return mount(CloudUploadButton, { props, global: { plugins: [i18nInstance] } })
}

describe('the dashboard upload button', () => {
  it('shows the badge for a backtest in the cloud', () => {
    const w = mountButton({ kind: 'backtest', id: 1, cloudId: 9 })
    expect(w.find('[data-testid="cloud-badge"]').text()).toBe('In cloud')
    expect(w.find('[data-testid="cloud-badge"]').attributes('title')).toBe('In cloud')
    expect(w.find('[data-testid="cloud-upload"]').exists()).toBe(false)
  })

  it('uploads a backtest, reads "Uploading…" meanwhile, and tells the dashboard and the lists', async () => {
    const id = await c.t.db.insertReport(parsedReport())
    const changed = vi.fn()
    window.addEventListener('lrv-reports-changed', changed)
    const w = mountButton({ kind: 'backtest', id, cloudId: null })
    expect(w.find('[data-testid="cloud-upload"]').text()).toBe('Upload to cloud')
    const release = c.server.hold('POST', '/backtests')
    await w.find('[data-testid="cloud-upload"]').trigger('click')
    await c.server.arrived('POST', '/backtests')
    expect(w.find('[data-testid="cloud-upload"]').text()).toBe('Uploading…')
    // marked disabled, not disabled, so that it keeps the keyboard: a second click uploads nothing
    expect(w.find('[data-testid="cloud-upload"]').attributes('aria-disabled')).toBe('true')
    await w.find('[data-testid="cloud-upload"]').trigger('click')
    expect(c.server.requests('POST', '/backtests')).toHaveLength(1)
    release()
    await vi.waitFor(() => expect(w.emitted('uploaded')).toEqual([[101]]))
    expect(changed).toHaveBeenCalledTimes(1)
    window.removeEventListener('lrv-reports-changed', changed)
    await w.setProps({ cloudId: 101 })
    expect(w.find('[data-testid="cloud-badge"]').exists()).toBe(true)
  })

  it('uploads a portfolio and answers its cloud id', async () => {
    const report = await c.t.db.insertReport(parsedReport())
    const pf = await c.t.db.createPortfolio('Mix', null, [{ reportId: report, multiplier: 1, sortOrder: 0 }])
    const w = mountButton({ kind: 'portfolio', id: pf, cloudId: null })
    await w.find('[data-testid="cloud-upload"]').trigger('click')
    await vi.waitFor(() => expect(w.emitted('uploaded')).toEqual([[102]]))
  })

  it('shows a failure in an alert and can be used again', async () => {
    const id = await c.t.db.insertReport(parsedReport())
    c.server.hook('POST', '/backtests', { status: 500, body: { error: 'Storage full' } })
    const w = mountButton({ kind: 'backtest', id, cloudId: null })
    await w.find('[data-testid="cloud-upload"]').trigger('click')
    await vi.waitFor(() => expect(holder.alerts).toEqual([['Storage full', { kind: 'error' }]]))
    await flushPromises()
    expect(w.emitted('uploaded')).toBeUndefined()
    expect(w.find('[data-testid="cloud-upload"]').attributes('aria-disabled')).toBeUndefined()
    expect(w.find('[data-testid="cloud-upload"]').text()).toBe('Upload to cloud')
  })
})
