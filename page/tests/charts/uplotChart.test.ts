import './uplotEnv'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import UPlotChart from '../../src/charts/UPlotChart.vue'

// the box's width, which a test changes; the observer's notices are sent by hand
let boxWidth = 800
Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => boxWidth })
const notices: (() => void)[] = []
vi.stubGlobal(
  'ResizeObserver',
  class {
    constructor(callback: () => void) {
      notices.push(callback)
    }
    observe() {}
    disconnect() {}
  },
)
// the drawing context knows its canvas, whose picture a printable chart keeps
const drawing = HTMLCanvasElement.prototype.getContext
HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, ...args: unknown[]) {
  const context = (drawing as (...a: unknown[]) => object).apply(this, args)
  return new Proxy(context, { get: (target, key) => (key === 'canvas' ? this : Reflect.get(target, key)) })
} as typeof drawing
HTMLCanvasElement.prototype.toDataURL = () => 'data:image/png;base64,'

let wrapper: VueWrapper | null = null

function open(printable: boolean, density = 1) {
  const draws = vi.fn()
  wrapper = mount(UPlotChart, {
    props: {
      build: () => ({ series: [{}, { stroke: '#000' }], hooks: { draw: [draws] } }),
      data: [
        [1, 2, 3],
        [4, 5, 6],
      ],
      height: 100,
      density,
      printable,
    },
    attachTo: document.body,
  })
  return draws
}

const chart = () => wrapper!.findComponent(UPlotChart).vm.chart!

beforeEach(() => {
  boxWidth = 800
  notices.length = 0
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

describe('UPlotChart', () => {
  it.each([
    ['a chart', false, 1],
    ['a printable chart drawn at twice the density', true, 2],
  ])('%s draws again on a notice of its box only when the box changed size', async (_name, printable, density) => {
    const draws = open(printable, density)
    await flushPromises()
    expect(draws).toHaveBeenCalledTimes(1)
    // the notice every observed box gets at first, and any other of an unchanged size
    notices.at(-1)!()
    notices.at(-1)!()
    await flushPromises()
    expect(draws).toHaveBeenCalledTimes(1)
    boxWidth = 600
    notices.at(-1)!()
    await flushPromises()
    expect(draws).toHaveBeenCalledTimes(2)
    expect([chart().width, chart().height]).toEqual([600 * density, 100 * density])
  })

  it('asks for a canvas held in memory for a printable chart alone, and leaves the canvas API as it was', async () => {
    const getContext = HTMLCanvasElement.prototype.getContext
    const asked = vi.fn(function (this: HTMLCanvasElement, ...args: unknown[]) {
      return (getContext as (...a: unknown[]) => unknown).apply(this, args)
    })
    HTMLCanvasElement.prototype.getContext = asked as unknown as typeof getContext
    try {
      const readBack = (printable: boolean) => {
        asked.mockClear()
        open(printable)
        wrapper!.unmount()
        wrapper = null
        return asked.mock.calls.map(([id, settings]) => [id, (settings as { willReadFrequently?: boolean } | undefined)?.willReadFrequently === true])
      }
      expect(readBack(true)).toEqual([['2d', true]])
      expect(readBack(false)).toEqual([['2d', false]])
      expect(HTMLCanvasElement.prototype.getContext).toBe(asked)
    } finally {
      HTMLCanvasElement.prototype.getContext = getContext
    }
  })
})
