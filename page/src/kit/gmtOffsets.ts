// The whole-hour GMT offsets offered for exports, -12 to 14, and their labels.
export const gmtOffsets: readonly number[] = Array.from({ length: 27 }, (_, i) => i - 12)

export function gmtLabel(offset: number): string {
  return `GMT${offset >= 0 ? '+' : ''}${offset}`
}
