// Whether the top navigation shows its button labels: only while they all fit.

// The bar width at which the labels fit, measured while they are shown: the bar's width plus what
// its middle strip would need beyond its own width.
export function widthForLabels(barWidth: number, middleScrollWidth: number, middleClientWidth: number): number {
  return barWidth + Math.max(0, middleScrollWidth - middleClientWidth)
}

export function labelsFit(barWidth: number, neededWidth: number): boolean {
  return barWidth >= neededWidth
}
