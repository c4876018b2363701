// The keys of a tab list: ArrowLeft and ArrowRight step to the neighbour (round at the ends), Home
// and End go to the first and the last tab.

// The index of the tab the key moves to, or null when the key is not one of the list's.
export function tabKeyTarget(key: string, current: number, count: number): number | null {
  if (count <= 0) return null
  switch (key) {
    case 'ArrowRight':
      return (current + 1) % count
    case 'ArrowLeft':
      return (current - 1 + count) % count
    case 'Home':
      return 0
    case 'End':
      return count - 1
    default:
      return null
  }
}
