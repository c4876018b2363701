import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { useDialog } from '../../src/kit/useDialog'

const wrappers: VueWrapper[] = []

afterEach(() => {
  for (const w of wrappers.splice(0)) w.unmount()
})

// An opener button and the dialog it opens, whose box is bound to the composable's ref.
const WithDialog = defineComponent({
  setup(_, { expose }) {
    const open = ref(false)
    const box = useDialog(
      () => open.value,
      () => (open.value = false),
    )
    expose({ open })
    return () =>
      h('div', [
        h('button', { 'data-testid': 'opener', onClick: () => (open.value = true) }, 'open'),
        open.value ? h('div', { ref: box, role: 'dialog', tabindex: -1, 'data-testid': 'box' }, [h('span', 'text')]) : null,
      ])
  },
})

function pressEscape() {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }))
}

describe('a dialog', () => {
  it('takes the focus when it opens and gives it back to its opener when Escape closes it', async () => {
    const w = mount(WithDialog, { attachTo: document.body })
    wrappers.push(w)
    const opener = w.get('[data-testid="opener"]').element as HTMLButtonElement
    opener.focus()
    await w.get('[data-testid="opener"]').trigger('click')
    await nextTick()
    await nextTick()
    const box = w.get('[data-testid="box"]').element
    expect(box.contains(document.activeElement)).toBe(true)
    pressEscape()
    await nextTick()
    expect(w.find('[data-testid="box"]').exists()).toBe(false)
    expect(document.activeElement).toBe(opener)
  })

  it('leaves the focus alone when it closes while the focus is elsewhere', async () => {
    const w = mount(WithDialog, { attachTo: document.body })
    wrappers.push(w)
    const outside = document.createElement('input')
    document.body.appendChild(outside)
    const opener = w.get('[data-testid="opener"]').element as HTMLButtonElement
    opener.focus()
    await w.get('[data-testid="opener"]').trigger('click')
    await nextTick()
    await nextTick()
    outside.focus()
    ;(w.vm as unknown as { open: boolean }).open = false
    await nextTick()
    expect(document.activeElement).toBe(outside)
    outside.remove()
  })

  it('keeps Tab on the box when it holds no control', async () => {
    const w = mount(WithDialog, { attachTo: document.body })
    wrappers.push(w)
    ;(w.vm as unknown as { open: boolean }).open = true
    await nextTick()
    await nextTick()
    const e = new KeyboardEvent('keydown', { key: 'Tab', cancelable: true })
    window.dispatchEvent(e)
    expect(e.defaultPrevented).toBe(true)
    expect(document.activeElement).toBe(w.get('[data-testid="box"]').element)
  })
})
