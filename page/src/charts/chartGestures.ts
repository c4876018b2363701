// Wheel zoom and drag panning on the equity chart's panels, and the slider's handles, all asking
// the shared window for a new span. A drag that outlives its view is let go when the view goes.
import type uPlot from 'uplot'
import { getCurrentScope, onScopeDispose } from 'vue'
import type { TimeWindow } from './equityData'
import type { ChartWindow } from './useChartWindow'
import { centredOn, panWindow, sliderDrag, sliderGrip, zoomWindow, type SliderGrip } from './equityZoom'

const WHEEL_IN = 0.8
const WHEEL_OUT = 1.25

export interface ChartGestures {
  bindPanel(chart: uPlot): void
  bindSlider(chart: uPlot): void
}

export function useChartGestures(zoom: ChartWindow, full: () => TimeWindow | null): ChartGestures {
  let release: (() => void) | null = null

  // Follows the mouse until its button is let go.
  function follow(move: (e: MouseEvent) => void) {
    release?.()
    const up = () => release?.()
    window.addEventListener('mousemove', move)
    window.addEventListener('mouseup', up)
    release = () => {
      window.removeEventListener('mousemove', move)
      window.removeEventListener('mouseup', up)
      release = null
    }
  }

  // The plot's width in CSS pixels.
  function plotWidth(chart: uPlot): number {
    return Math.max(1, chart.over.clientWidth)
  }

  function bindPanel(chart: uPlot) {
    chart.over.addEventListener(
      'wheel',
      (e) => {
        const f = full()
        const from = zoom.target()
        if (!f || !from) return
        e.preventDefault()
        const anchor = chart.posToVal(e.offsetX, 'x')
        zoom.request(zoomWindow(from, f, anchor, e.deltaY < 0 ? WHEEL_IN : WHEEL_OUT))
      },
      { passive: false },
    )
    chart.over.addEventListener('mousedown', (e) => {
      const f = full()
      const start = zoom.target()
      if (!f || !start || e.button !== 0) return
      const x0 = e.clientX
      const perPixel = (start.max - start.min) / plotWidth(chart)
      follow((m) => zoom.request(panWindow(start, f, -(m.clientX - x0) * perPixel)))
    })
  }

  function bindSlider(chart: uPlot) {
    chart.over.addEventListener('mousedown', (e) => {
      const f = full()
      let start = zoom.target()
      if (!f || !start || e.button !== 0) return
      e.preventDefault()
      let grip: SliderGrip = sliderGrip(e.offsetX, chart.valToPos(start.min, 'x'), chart.valToPos(start.max, 'x'))
      if (grip === 'outside') {
        start = centredOn(start, f, chart.posToVal(e.offsetX, 'x'))
        zoom.request(start)
        grip = 'inside'
      }
      const from = start
      const x0 = e.clientX
      const perPixel = (f.max - f.min) / plotWidth(chart)
      follow((m) => zoom.request(sliderDrag(from, grip, (m.clientX - x0) * perPixel, f)))
    })
  }

  if (getCurrentScope()) onScopeDispose(() => release?.())
  return { bindPanel, bindSlider }
}
