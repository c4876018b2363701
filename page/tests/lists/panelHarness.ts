// Mounting a list view over the test database and waiting until it has gone quiet.
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import type { Component } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { TestReportDb } from '../support/storedReports'

export async function mountView(component: Component, t: TestReportDb, props: Record<string, unknown> = {}): Promise<VueWrapper> {
  const wrapper = mount(component, { props, global: { plugins: [i18nInstance] }, attachTo: document.body })
  await settled(t)
  return wrapper
}

// Until the view has sent no database call for a few rounds of the event loop.
export async function settled(t: TestReportDb): Promise<void> {
  let quiet = 0
  let seen = -1
  while (quiet < 5) {
    await new Promise((r) => setTimeout(r, 0))
    await flushPromises()
    quiet = t.sql.calls.length === seen ? quiet + 1 : 0
    seen = t.sql.calls.length
  }
}

// Counts of the window events the views send.
export function countEvents(...names: string[]) {
  const counts: Record<string, number> = Object.fromEntries(names.map((n) => [n, 0]))
  const listeners = names.map((n) => [n, () => counts[n]++] as const)
  for (const [n, l] of listeners) window.addEventListener(n, l)
  return {
    counts,
    stop: () => {
      for (const [n, l] of listeners) window.removeEventListener(n, l)
    },
  }
}
