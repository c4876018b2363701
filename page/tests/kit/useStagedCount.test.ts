import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { useStagedCount } from '../../src/kit/useStagedCount'

// A pause the test ends by hand, one at a time.
function handPause() {
  const waiting: (() => void)[] = []
  return {
    pause: () => new Promise<void>((resolve) => waiting.push(resolve)),
    async step() {
      waiting.shift()?.()
      await nextTick()
    },
    get waiting() {
      return waiting.length
    },
  }
}

function counter(total: number, pause: () => Promise<void>) {
  return defineComponent({
    setup() {
      const drawn = useStagedCount(() => total, pause)
      return () => h('span', String(drawn.value))
    },
  })
}

describe('useStagedCount', () => {
  it('draws one more part at each turn of the page, up to the total', async () => {
    const hand = handPause()
    const wrapper = mount(counter(3, hand.pause))
    const seen = [wrapper.text()]
    for (let i = 0; i < 4; i++) {
      await hand.step()
      seen.push(wrapper.text())
    }
    expect(seen).toEqual(['0', '1', '2', '3', '3'])
    expect(hand.waiting).toBe(0)
  })

  it('stops when the view is gone', async () => {
    const hand = handPause()
    const wrapper = mount(counter(5, hand.pause))
    await hand.step()
    wrapper.unmount()
    await hand.step()
    expect(hand.waiting).toBe(0)
  })
})
