import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref, type Component } from 'vue'
import TradeColumnsDialog from '../../src/analysis/TradeColumnsDialog.vue'
import AnalysisModal from '../../src/dashboard/AnalysisModal.vue'
import DukaDialog from '../../src/history/DukaDialog.vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { onEscape } from '../../src/kit/escapeKey'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import ParamsModal from '../../src/tester/ParamsModal.vue'
import TreePicker from '../../src/kit/TreePicker.vue'

vi.mock('../../src/host/invoke', () => ({ invoke: vi.fn(async () => []) }))

const wrappers: VueWrapper[] = []

afterEach(() => {
  for (const w of wrappers.splice(0)) w.unmount()
})

function pressEscape() {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }))
}

// Two overlays that open and close by their flags, each closing itself on Escape.
const Layers = defineComponent({
  setup(_, { expose }) {
    const lower = ref(false)
    const upper = ref(false)
    onEscape(
      () => lower.value,
      () => (lower.value = false),
    )
    onEscape(
      () => upper.value,
      () => (upper.value = false),
    )
    expose({ lower, upper })
    return () => h('div')
  },
})

describe('Escape', () => {
  it('closes the overlay opened last, then the one below it, and nothing when none is open', async () => {
    const w = mount(Layers)
    wrappers.push(w)
    const vm = w.vm as unknown as { lower: boolean; upper: boolean }
    vm.upper = true
    await nextTick()
    vm.lower = true
    await nextTick()
    pressEscape()
    expect([vm.lower, vm.upper]).toEqual([false, true])
    pressEscape()
    expect([vm.lower, vm.upper]).toEqual([false, false])
    const e = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true })
    window.dispatchEvent(e)
    expect(e.defaultPrevented).toBe(false)

    // the lower one opened again is now on top
    vm.upper = true
    await nextTick()
    vm.lower = true
    await nextTick()
    vm.upper = false
    await nextTick()
    vm.upper = true
    await nextTick()
    pressEscape()
    expect([vm.lower, vm.upper]).toEqual([true, false])
  })

  it('leaves a page alone once its overlays are gone', async () => {
    const w = mount(Layers)
    const vm = w.vm as unknown as { lower: boolean }
    vm.lower = true
    await nextTick()
    w.unmount()
    const e = new KeyboardEvent('keydown', { key: 'Escape', cancelable: true })
    window.dispatchEvent(e)
    expect(e.defaultPrevented).toBe(false)
  })

  const dialogs: { name: string; component: Component; props: Record<string, unknown>; closed: string }[] = [
    {
      name: 'the analysis settings',
      component: AnalysisModal,
      props: { open: true, config: defaultAnalysisSettings(), symbols: ['EURUSD', 'GBPUSD'], comments: [], daysAvailable: [1, 2] },
      closed: 'update:open',
    },
    { name: 'the trade column picker', component: TradeColumnsDialog, props: { visible: [] }, closed: 'close' },
    { name: 'a dialog of the history page', component: DukaDialog, props: { title: 'EURUSD', testid: 'download-dialog' }, closed: 'close' },
    {
      name: "the tester's parameter editor",
      component: ParamsModal,
      props: { open: true, params: [], dataDir: '/data', expertName: 'Trend' },
      closed: 'update:open',
    },
  ]
  for (const d of dialogs)
    it(`closes ${d.name}`, async () => {
      const w = mount(d.component, { props: d.props, global: { plugins: [i18nInstance] }, attachTo: document.body })
      wrappers.push(w)
      await nextTick()
      pressEscape()
      expect(w.emitted(d.closed)?.[0]).toEqual(d.closed === 'close' ? [] : [false])
    })

  it('closes an open tree picker before the dialog it sits in', async () => {
    const picker = mount(TreePicker, {
      props: { items: [], display: 'pick', emptyText: 'none', modelValue: '' },
      attachTo: document.body,
    })
    wrappers.push(picker)
    const dialog = mount(DukaDialog, {
      props: { title: 'EURUSD', testid: 'download-dialog' },
      global: { plugins: [i18nInstance] },
      attachTo: document.body,
    })
    wrappers.push(dialog)
    await picker.find('[data-testid="tree-picker-button"]').trigger('click')
    expect(document.querySelector('[data-testid="tree-picker-drop"]')).not.toBeNull()
    expect((document.querySelector('[data-testid="tree-picker-drop"] input') as HTMLInputElement).placeholder).toBe('Search…')
    pressEscape()
    await nextTick()
    expect(document.querySelector('[data-testid="tree-picker-drop"]')).toBeNull()
    expect(dialog.emitted('close')).toBeUndefined()
    pressEscape()
    expect(dialog.emitted('close')).toHaveLength(1)
  })
})
