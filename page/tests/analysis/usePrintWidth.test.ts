import { mount } from '@vue/test-utils'
import type uPlot from 'uplot'
import { describe, expect, it, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { usePrintWidth } from '../../src/analysis/usePrintWidth'

// A chart whose box is `screen` wide, or `paper` wide while the document has the paper class.
function fakeChart(doc: HTMLElement, screen: number, paper: number) {
  const box = document.createElement('div')
  Object.defineProperty(box, 'clientWidth', { get: () => (doc.classList.contains('paper') ? paper : screen) })
  const root = document.createElement('div')
  box.append(root)
  doc.append(box)
  const u = { root, height: 300, setSize: vi.fn() }
  return { box, u, sizes: () => u.setSize.mock.calls.map(([s]) => s) }
}

function host(doc: HTMLElement, charts: () => Iterable<uPlot>) {
  const Host = defineComponent({
    setup() {
      usePrintWidth(ref(doc), charts, 'paper', 2)
      return () => h('div')
    },
  })
  return mount(Host)
}

describe('usePrintWidth', () => {
  it('draws every chart at the paper width for the print and at its box width after it', () => {
    const doc = document.createElement('div')
    document.body.append(doc)
    const wide = fakeChart(doc, 656, 718.4)
    const half = fakeChart(doc, 323, 354)
    const w = host(doc, () => [wide.u, half.u] as unknown as uPlot[])
    window.dispatchEvent(new Event('beforeprint'))
    expect(doc.classList.contains('paper')).toBe(false)
    expect([wide.sizes(), half.sizes()]).toEqual([[{ width: 1436, height: 300 }], [{ width: 708, height: 300 }]])
    window.dispatchEvent(new Event('afterprint'))
    expect([wide.sizes()[1], half.sizes()[1]]).toEqual([{ width: 1312, height: 300 }, { width: 646, height: 300 }])
    w.unmount()
    window.dispatchEvent(new Event('beforeprint'))
    expect(wide.u.setSize).toHaveBeenCalledTimes(2)
    doc.remove()
  })

  it('leaves alone a chart no longer in the page', () => {
    const doc = document.createElement('div')
    document.body.append(doc)
    const gone = fakeChart(doc, 656, 718)
    gone.box.remove()
    const w = host(doc, () => [gone.u] as unknown as uPlot[])
    window.dispatchEvent(new Event('beforeprint'))
    window.dispatchEvent(new Event('afterprint'))
    expect(gone.u.setSize).not.toHaveBeenCalled()
    w.unmount()
    doc.remove()
  })
})
