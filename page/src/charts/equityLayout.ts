// Where the equity chart's stacked panels stand: heights by weight in percent of the chart height,
// and the same in pixels with room kept under the last panel for its time axis and the slider.

export type PanelKind = 'equity' | 'drawdown' | 'volume'

export interface PanelBox {
  kind: PanelKind
  // percent of the chart height
  top: number
  height: number
}

export interface PanelPixels {
  kind: PanelKind
  top: number
  height: number
  // the title's top edge, 5 % of the chart above the panel
  titleTop: number
}

const WEIGHTS: Record<PanelKind, number> = { equity: 6, drawdown: 2, volume: 1.4 }
const GAP = 6.5
const FIRST_TOP = 3

// Panel insets and the slider, in pixels.
export const PLOT_LEFT = 70
export const PLOT_RIGHT = 24
export const TITLE_LEFT = 64
export const AXIS_HEIGHT = 24
export const SLIDER_HEIGHT = 24
export const SLIDER_BOTTOM = 10

export function panelLayout(drawdownOn: boolean, volumeOn: boolean): PanelBox[] {
  const kinds: PanelKind[] = ['equity']
  if (drawdownOn) kinds.push('drawdown')
  if (volumeOn) kinds.push('volume')
  const total = kinds.reduce((sum, k) => sum + WEIGHTS[k], 0)
  const room = 84 - GAP * (kinds.length - 1)
  const boxes: PanelBox[] = []
  let top = FIRST_TOP
  for (const kind of kinds) {
    const height = (WEIGHTS[kind] / total) * room
    boxes.push({ kind, top, height })
    top += height + GAP
  }
  return boxes
}

// The boxes in pixels of a chart `chartHeight` high. When the bottom room the percentages leave is
// too small for the time axis and the slider, the stack is shrunk to make it.
export function panelPixels(boxes: readonly PanelBox[], chartHeight: number): PanelPixels[] {
  const last = boxes[boxes.length - 1]
  const stackBottom = ((last.top + last.height) / 100) * chartHeight
  const room = chartHeight - SLIDER_HEIGHT - SLIDER_BOTTOM - AXIS_HEIGHT - 4
  const scale = stackBottom > room ? room / stackBottom : 1
  const px = (percent: number) => (percent / 100) * chartHeight * scale
  return boxes.map((b) => ({
    kind: b.kind,
    top: Math.round(px(b.top)),
    height: Math.max(1, Math.round(px(b.height))),
    titleTop: Math.round(px(b.top - 5)),
  }))
}

export const MIN_HEIGHT = 280
export const MAX_HEIGHT = 1400
export const DEFAULT_HEIGHT = 520

// The height shown for a stored value: within the bounds, the default for anything not a number.
export function shownHeight(stored: number): number {
  if (typeof stored !== 'number' || Number.isNaN(stored)) return DEFAULT_HEIGHT
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, stored))
}

// The height while the handle is dragged from `startY` with the chart `startHeight` high.
export function draggedHeight(startHeight: number, startY: number, y: number): number {
  return Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, startHeight + (y - startY)))
}
