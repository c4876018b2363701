// The profit/loss ring: SVG arc paths and the "{name}: {share}%" labels of its two slices.
export interface RingSlice {
  name: string
  value: number
  color: string
  path: string
  label: string
  labelX: number
  labelY: number
  anchor: 'start' | 'middle' | 'end'
}

function point(cx: number, cy: number, r: number, angle: number): [number, number] {
  return [cx + r * Math.sin(angle), cy - r * Math.cos(angle)]
}

function arcPath(cx: number, cy: number, inner: number, outer: number, a0: number, a1: number): string {
  // A full circle is drawn as two halves, since one arc cannot start and end at the same point.
  if (a1 - a0 >= 2 * Math.PI - 1e-9) {
    const mid = a0 + Math.PI
    return arcPath(cx, cy, inner, outer, a0, mid) + ' ' + arcPath(cx, cy, inner, outer, mid, a1)
  }
  const large = a1 - a0 > Math.PI ? 1 : 0
  const [ox0, oy0] = point(cx, cy, outer, a0)
  const [ox1, oy1] = point(cx, cy, outer, a1)
  const [ix1, iy1] = point(cx, cy, inner, a1)
  const [ix0, iy0] = point(cx, cy, inner, a0)
  const f = (n: number) => n.toFixed(2)
  return `M${f(ox0)} ${f(oy0)} A${f(outer)} ${f(outer)} 0 ${large} 1 ${f(ox1)} ${f(oy1)} L${f(ix1)} ${f(iy1)} A${f(inner)} ${f(inner)} 0 ${large} 0 ${f(ix0)} ${f(iy0)} Z`
}

function shareLabel(name: string, share: number): string {
  return `${name}: ${Math.round(share * 10000) / 100}%`
}

const LEGEND_LINE = 18

// Shares are rounded to two decimals; an empty ring gives 0% for both slices, never NaN. With a
// label font size the labels stay inside the width: beside a smaller ring while they fit there,
// else centred under it.
export function ringSlices(
  parts: readonly { name: string; value: number; color: string }[],
  size: { width: number; height: number; font?: number },
): RingSlice[] {
  const total = parts.reduce((s, p) => s + Math.max(0, p.value), 0)
  const shares = parts.map((p) => (total > 0 ? Math.max(0, p.value) / total : 0))
  const labels = parts.map((p, i) => shareLabel(p.name, shares[i]!))
  const cx = size.width / 2
  const half = Math.min(size.width, size.height) / 2
  const labelWidth = size.font ? Math.max(0, ...labels.map((l) => l.length)) * size.font * 0.6 : 0
  const besideRoom = cx - 18 - labelWidth
  const beside = !size.font || besideRoom >= half * 0.45
  const legend = beside ? 0 : parts.length * LEGEND_LINE
  const cy = (size.height - legend) / 2
  const outer = beside
    ? Math.min(half * 0.7, size.font ? besideRoom : Infinity)
    : (Math.min(size.width, size.height - legend) / 2) * 0.8
  const inner = outer / 2
  let angle = 0
  return parts.map((p, i) => {
    const share = shares[i]!
    const a0 = angle
    const a1 = angle + share * 2 * Math.PI
    angle = a1
    const [px, py] = point(cx, cy, outer + 14, (a0 + a1) / 2)
    const [lx, ly] = beside ? [px, py] : [cx, size.height - legend + 12 + i * LEGEND_LINE]
    return {
      name: p.name,
      value: p.value,
      color: p.color,
      path: share > 0 ? arcPath(cx, cy, inner, outer, a0, a1) : '',
      label: labels[i]!,
      labelX: lx,
      labelY: ly,
      anchor: !beside ? 'middle' : lx < cx ? 'end' : 'start',
    }
  })
}
