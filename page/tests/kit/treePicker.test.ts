import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import TreePicker from '../../src/kit/TreePicker.vue'
import type { TreeItem } from '../../src/kit/treeItems'

const items: TreeItem[] = [
  { id: '1|Demo', label: '1', parts: ['Demo', '1'] },
  { id: '2|Demo', label: '2', parts: ['Demo', '2'] },
  { id: 'EURUSD.c', label: 'EURUSD', parts: ['EURUSD.c'] },
]

let wrapper: VueWrapper | null = null

function mountPicker(props: Record<string, unknown> = {}) {
  wrapper = mount(TreePicker, {
    props: {
      items,
      display: 'pick one',
      emptyText: 'nothing here',
      searchPlaceholder: 'Search…',
      modelValue: '',
      'onUpdate:modelValue': (id: string) => wrapper!.setProps({ modelValue: id }),
      ...props,
    },
    attachTo: document.body,
  })
  return wrapper
}

function drop() {
  return document.querySelector('[data-testid="tree-picker-drop"]') as HTMLElement | null
}

function rows() {
  return [...drop()!.querySelectorAll('.tree-picker-row')].map((r) => r.textContent!.trim())
}

async function click(selector: string) {
  ;(document.querySelector(selector) as HTMLElement).click()
  await nextTick()
}

async function openPicker() {
  await wrapper!.find('[data-testid="tree-picker-button"]').trigger('click')
}

async function search(text: string) {
  const field = drop()!.querySelector('input')!
  field.value = text
  field.dispatchEvent(new Event('input'))
  await nextTick()
}

afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

describe('TreePicker', () => {
  it('shows its display text, opens at the top level of the page and closes by its button', async () => {
    mountPicker()
    expect(wrapper!.text()).toContain('pick one')
    expect(drop()).toBeNull()
    await openPicker()
    expect(drop()!.parentElement).toBe(document.body)
    expect(drop()!.querySelector('input')!.placeholder).toBe('Search…')
    await openPicker()
    expect(drop()).toBeNull()
  })

  it('shows the top option, then folders before leaves; a folder opens and closes by a click', async () => {
    mountPicker({ topOption: { id: '', label: '— default —' } })
    await openPicker()
    expect(rows()).toEqual(['— default —', '▸Demo', 'EURUSD'])
    await click('[data-testid="tree-picker-folder"]')
    expect(rows()).toEqual(['— default —', '▾Demo', '1', '2', 'EURUSD'])
    const leaf = drop()!.querySelector('[data-id="1|Demo"]') as HTMLElement
    expect(leaf.style.paddingLeft).toBe('26px')
    await click('[data-testid="tree-picker-folder"]')
    expect(rows()).toEqual(['— default —', '▸Demo', 'EURUSD'])
  })

  it('selects a leaf, closes, marks the chosen row and keeps open folders across openings', async () => {
    mountPicker()
    await openPicker()
    await click('[data-testid="tree-picker-folder"]')
    await click('[data-id="2|Demo"]')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['2|Demo']])
    expect(drop()).toBeNull()
    await openPicker()
    expect(rows()).toEqual(['▾Demo', '1', '2', 'EURUSD'])
    expect(drop()!.querySelector('.selected')!.getAttribute('data-id')).toBe('2|Demo')
  })

  it('searches labels and ids in a flat list, empties the search at each opening', async () => {
    mountPicker()
    await openPicker()
    await search('.C')
    expect(rows()).toEqual(['EURUSD'])
    await search('demo')
    expect(rows()).toEqual(['1', '2'])
    await search('zzz')
    expect(rows()).toEqual(['nothing here'])
    await search('   ')
    expect(rows()).toEqual(['▸Demo', 'EURUSD'])
    await search('eur')
    await click('[data-testid="tree-picker-result"]')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['EURUSD.c']])
    await openPicker()
    expect(drop()!.querySelector('input')!.value).toBe('')
  })

  it('shows the top option and the empty text together when there are no items', async () => {
    mountPicker({ items: [], topOption: { id: '', label: '— default —' } })
    await openPicker()
    expect(rows()).toEqual(['— default —', 'nothing here'])
    expect(drop()!.querySelector('.selected')!.textContent!.trim()).toBe('— default —')
  })

  it('selects the top option', async () => {
    mountPicker({ modelValue: '1|Demo', topOption: { id: '', label: '— default —' } })
    await openPicker()
    expect(drop()!.querySelector('.selected')).toBeNull()
    await click('[data-testid="tree-picker-top"]')
    expect(wrapper!.emitted('update:modelValue')).toEqual([['']])
  })

  it('closes on a click outside, on the layer below it', async () => {
    mountPicker()
    await openPicker()
    await click('[data-testid="tree-picker-layer"]')
    expect(drop()).toBeNull()
    expect(wrapper!.emitted('update:modelValue')).toBeUndefined()
  })

  it('places the drop-down under the button, as wide as it, toward the larger room', async () => {
    mountPicker()
    const button = wrapper!.find('[data-testid="tree-picker-button"]').element as HTMLElement
    button.getBoundingClientRect = () => ({ top: 100, bottom: 130, left: 40, width: 260, right: 300, height: 30, x: 40, y: 100, toJSON: () => ({}) })
    await openPicker()
    const style = drop()!.style
    expect([style.top, style.bottom, style.left, style.width, style.maxHeight]).toEqual(['134px', '', '40px', '260px', '320px'])
  })
})
