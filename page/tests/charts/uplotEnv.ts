// What uPlot needs of a browser that jsdom lacks: media queries for the pixel ratio and a 2D
// canvas context (one that draws nothing). Imported before uPlot.
import '../support/matchMedia'

const noop = () => undefined

const context = new Proxy(
  {},
  {
    get(target: Record<string | symbol, unknown>, key) {
      if (key in target) return target[key]
      if (key === 'measureText') return () => ({ width: 10 })
      if (key === 'createLinearGradient') return () => ({ addColorStop: noop })
      return noop
    },
    set(target: Record<string | symbol, unknown>, key, value) {
      target[key] = value
      return true
    },
  },
)
HTMLCanvasElement.prototype.getContext = (() => context) as unknown as typeof HTMLCanvasElement.prototype.getContext

if (typeof globalThis.Path2D !== 'function') {
  globalThis.Path2D = class {
    moveTo = noop
    lineTo = noop
    rect = noop
    arc = noop
    closePath = noop
    bezierCurveTo = noop
    quadraticCurveTo = noop
    addPath = noop
  } as unknown as typeof Path2D
}
