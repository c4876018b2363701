// The time window of the equity chart: wheel zoom around the pointer, drag panning and the slider's
// handles, always inside the full span and never narrower than a minute.
import type { TimeWindow } from './equityData'

export type SliderGrip = 'left' | 'right' | 'inside' | 'outside'

const MIN_SPAN_MS = 60_000
const HANDLE_PX = 6

function minSpan(full: TimeWindow): number {
  return Math.min(full.max - full.min, Math.max(MIN_SPAN_MS, (full.max - full.min) / 20_000))
}

// Inside the full span, as wide as allowed; a window that would leave it is moved back in.
export function clampWindow(win: TimeWindow, full: TimeWindow): TimeWindow {
  const fullSpan = full.max - full.min
  const span = Math.min(fullSpan, Math.max(minSpan(full), win.max - win.min))
  let min = Math.max(full.min, win.min)
  if (min + span > full.max) min = full.max - span
  return { min, max: min + span }
}

// factor below 1 zooms in, above 1 out; the time under the pointer stays where it is.
export function zoomWindow(win: TimeWindow, full: TimeWindow, anchor: number, factor: number): TimeWindow {
  const at = Math.min(win.max, Math.max(win.min, anchor))
  const min = at - (at - win.min) * factor
  const max = at + (win.max - at) * factor
  if (max - min < minSpan(full)) {
    const span = minSpan(full)
    const share = (at - win.min) / (win.max - win.min || 1)
    return clampWindow({ min: at - span * share, max: at - span * share + span }, full)
  }
  return clampWindow({ min, max }, full)
}

export function panWindow(win: TimeWindow, full: TimeWindow, deltaMs: number): TimeWindow {
  return clampWindow({ min: win.min + deltaMs, max: win.max + deltaMs }, full)
}

// What a press at `x` pixels grips of a window drawn from `left` to `right`.
export function sliderGrip(x: number, left: number, right: number): SliderGrip {
  if (Math.abs(x - left) <= HANDLE_PX) return 'left'
  if (Math.abs(x - right) <= HANDLE_PX) return 'right'
  return x > left && x < right ? 'inside' : 'outside'
}

// The window while the slider is dragged `deltaMs` from where the press found `start`.
export function sliderDrag(start: TimeWindow, grip: SliderGrip, deltaMs: number, full: TimeWindow): TimeWindow {
  const span = minSpan(full)
  if (grip === 'left') {
    const min = Math.max(full.min, Math.min(start.max - span, start.min + deltaMs))
    return { min, max: start.max }
  }
  if (grip === 'right') {
    const max = Math.min(full.max, Math.max(start.min + span, start.max + deltaMs))
    return { min: start.min, max }
  }
  return panWindow(start, full, deltaMs)
}

// A press outside the window moves it so that it is centred on the pressed time.
export function centredOn(win: TimeWindow, full: TimeWindow, at: number): TimeWindow {
  const half = (win.max - win.min) / 2
  return clampWindow({ min: at - half, max: at + half }, full)
}
