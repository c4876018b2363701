// What uPlot needs of a browser that jsdom lacks: media queries for the pixel ratio and a 2D
// canvas context (one that draws nothing). Imported before uPlot.
const noop = () => undefined

if (typeof window.matchMedia !== 'function') {
  window.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addListener: noop,
    removeListener: noop,
    addEventListener: noop,
    removeEventListener: noop,
    dispatchEvent: () => false,
  })) as unknown as typeof window.matchMedia
}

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
