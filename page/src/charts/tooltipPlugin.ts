// Axis tooltip for uPlot charts: a box inside the plot that follows the cursor, filled by renderTooltip.
import type uPlot from 'uplot'
import type { ThemePalette } from './chartPalette'
import { renderTooltip, type TooltipLine } from './chartTooltip'

export function axisTooltip(palette: ThemePalette, lines: (idx: number) => TooltipLine[], mono = false): uPlot.Plugin {
  let box: HTMLDivElement | null = null
  return {
    hooks: {
      init: (u) => {
        box = document.createElement('div')
        box.className = 'chart-tip'
        Object.assign(box.style, {
          position: 'absolute',
          pointerEvents: 'none',
          display: 'none',
          zIndex: '5',
          padding: '6px 8px',
          borderRadius: '6px',
          fontSize: '12px',
          whiteSpace: 'nowrap',
          background: palette.surface,
          color: palette.text,
          border: `1px solid ${palette.border}`,
          fontFamily: mono ? "'Geist Mono', monospace" : '',
        })
        u.over.append(box)
      },
      setCursor: (u) => {
        if (!box) return
        const idx = u.cursor.idx
        if (idx == null || u.cursor.left == null || u.cursor.left < 0) {
          box.style.display = 'none'
          return
        }
        renderTooltip(box, lines(idx))
        box.style.display = 'block'
        const left = u.cursor.left + 12
        const fits = left + box.offsetWidth < u.over.clientWidth
        box.style.left = `${fits ? left : Math.max(0, u.cursor.left - box.offsetWidth - 12)}px`
        box.style.top = `${Math.max(0, (u.cursor.top ?? 0) - 10)}px`
      },
    },
  }
}
