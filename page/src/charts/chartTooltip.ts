// The one tooltip writer of every chart: lines are built as text nodes, so symbols, comments and
// member names from outside can never become markup.
export interface TooltipPart {
  text: string
  bold?: boolean
  color?: string
}

export interface TooltipLine {
  parts: TooltipPart[]
  opacity?: number
}

export function renderTooltip(box: HTMLElement, lines: readonly TooltipLine[]): void {
  const rows = lines.map((line) => {
    const row = document.createElement('div')
    if (line.opacity !== undefined) row.style.opacity = String(line.opacity)
    for (const part of line.parts) {
      const span = document.createElement(part.bold ? 'b' : 'span')
      span.textContent = part.text
      if (part.color) span.style.color = part.color
      row.append(span)
    }
    return row
  })
  box.replaceChildren(...rows)
}
