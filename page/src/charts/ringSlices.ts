// The profit/loss ring: SVG arc paths and the "{name}: {share}%" labels of its two slices.
export interface RingSlice {
  name: string
  value: number
  color: string
  path: string
  label: string
  labelX: number
  labelY: number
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

// Shares are rounded to two decimals; an empty ring gives 0% for both slices, never NaN.
export function ringSlices(
  parts: readonly { name: string; value: number; color: string }[],
  size: { width: number; height: number },
): RingSlice[] {
  const total = parts.reduce((s, p) => s + Math.max(0, p.value), 0)
  const cx = size.width / 2
  const cy = size.height / 2
  const outer = (Math.min(size.width, size.height) / 2) * 0.7
  const inner = (Math.min(size.width, size.height) / 2) * 0.35
  let angle = 0
  return parts.map((p) => {
    const share = total > 0 ? Math.max(0, p.value) / total : 0
    const a0 = angle
    const a1 = angle + share * 2 * Math.PI
    angle = a1
    const [lx, ly] = point(cx, cy, outer + 14, (a0 + a1) / 2)
    const pct = Math.round(share * 10000) / 100
    return {
      name: p.name,
      value: p.value,
      color: p.color,
      path: share > 0 ? arcPath(cx, cy, inner, outer, a0, a1) : '',
      label: `${p.name}: ${pct}%`,
      labelX: lx,
      labelY: ly,
    }
  })
}
