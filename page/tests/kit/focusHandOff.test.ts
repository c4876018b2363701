import { mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { useFocusHandOff } from '../../src/kit/focusHandOff'

const wrappers: VueWrapper[] = []

afterEach(() => {
  for (const w of wrappers.splice(0)) w.unmount()
})

// Two controls that start the work (disabled while it runs), a Stop drawn only while it runs, and
// another control the user may move to.
const Work = defineComponent({
  setup(_, { expose }) {
    const busy = ref(false)
    const first = ref<HTMLButtonElement | null>(null)
    const second = ref<HTMLButtonElement | null>(null)
    const stop = ref<HTMLButtonElement | null>(null)
    useFocusHandOff(
      () => busy.value,
      () => [first.value, second.value],
      () => stop.value,
    )
    expose({ busy })
    return () =>
      h('div', [
        h('button', { ref: first, 'data-testid': 'first', disabled: busy.value }, 'run'),
        h('button', { ref: second, 'data-testid': 'second', disabled: busy.value }, 'run too'),
        busy.value ? h('button', { ref: stop, 'data-testid': 'stop' }, 'stop') : null,
        h('input', { 'data-testid': 'other' }),
      ])
  },
})

function mountWork() {
  const w = mount(Work, { attachTo: document.body })
  wrappers.push(w)
  const vm = w.vm as unknown as { busy: boolean }
  return { w, setBusy: (on: boolean) => (vm.busy = on) }
}

async function drawn() {
  await nextTick()
  await nextTick()
}

const focused = () => (document.activeElement as HTMLElement | null)?.dataset.testid ?? 'body'

describe('the keyboard where work was started', () => {
  it.each(['first', 'second'])('goes from %s to Stop while the work runs and back to it after', async (starter) => {
    const { w, setBusy } = mountWork()
    ;(w.get(`[data-testid="${starter}"]`).element as HTMLElement).focus()
    setBusy(true)
    await drawn()
    expect(focused()).toBe('stop')
    setBusy(false)
    await drawn()
    expect(focused()).toBe(starter)
  })

  it('goes back to the first starter when the work was started from elsewhere and Stop had the focus', async () => {
    const { w, setBusy } = mountWork()
    setBusy(true)
    await drawn()
    expect(focused()).toBe('body')
    ;(w.get('[data-testid="stop"]').element as HTMLElement).focus()
    setBusy(false)
    await drawn()
    expect(focused()).toBe('first')
  })

  it('leaves a focus the user moved elsewhere alone', async () => {
    const { w, setBusy } = mountWork()
    ;(w.get('[data-testid="first"]').element as HTMLElement).focus()
    setBusy(true)
    await drawn()
    ;(w.get('[data-testid="other"]').element as HTMLElement).focus()
    setBusy(false)
    await drawn()
    expect(focused()).toBe('other')
  })
})
