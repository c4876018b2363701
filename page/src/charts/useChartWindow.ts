// The time window shared by the equity chart's panels and its slider: the panels' scales read it,
// zoom and pan ask for a new one, and a new window is drawn at most every 50 ms (the last one asked
// for is drawn when that time is up).
import type uPlot from 'uplot'
import { createPoll } from '../kit/poll'
import type { TimeWindow } from './equityData'
import { clampWindow } from './equityZoom'

export const ZOOM_FRAME_MS = 50

let syncKeys = 0

// A cursor-sync key of one chart's panels.
export function nextSyncKey(): string {
  syncKeys += 1
  return `lrv-equity-${syncKeys}`
}

export interface ChartWindow {
  // the window every panel shows; the full span while not zoomed
  shown(): TimeWindow | null
  // the window the next change starts from: the one asked for last
  target(): TimeWindow | null
  request(next: TimeWindow): void
  attach(key: string, chart: uPlot | null): void
  attachSlider(chart: uPlot | null): void
}

export function useChartWindow(full: () => TimeWindow | null): ChartWindow {
  let chosen: TimeWindow | null = null
  let pending: TimeWindow | null = null
  const charts = new Map<string, uPlot>()
  let slider: uPlot | null = null

  function shown(): TimeWindow | null {
    const f = full()
    if (!f) return null
    return chosen ? clampWindow(chosen, f) : f
  }

  function commit(next: TimeWindow) {
    chosen = next
    const w = shown()
    if (!w) return
    for (const [key, chart] of charts) {
      // a panel that was switched off or rebuilt has left the page
      if (!chart.root.isConnected) charts.delete(key)
      else chart.setScale('x', { min: w.min, max: w.max })
    }
    slider?.redraw(false)
  }

  const frame = createPoll(async () => {
    if (!pending) return false
    const next = pending
    pending = null
    commit(next)
    return true
  }, ZOOM_FRAME_MS)

  return {
    shown,
    target: () => pending ?? shown(),
    request(next) {
      if (frame.running()) {
        pending = next
        return
      }
      commit(next)
      frame.start(ZOOM_FRAME_MS)
    },
    attach(key, chart) {
      if (chart) charts.set(key, chart)
      else charts.delete(key)
    },
    attachSlider(chart) {
      slider = chart
    },
  }
}
