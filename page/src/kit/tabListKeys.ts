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

// The tab list's keydown: moves the focus to the tab the key names; the focused tab opens with
// Enter, Space or a click, as a button does.
export function moveTabFocus(e: KeyboardEvent): void {
  const tabs = [...(e.currentTarget as HTMLElement).querySelectorAll<HTMLElement>('[role="tab"]')]
  const at = tabs.indexOf(e.target as HTMLElement)
  const next = tabKeyTarget(e.key, at, tabs.length)
  if (at < 0 || next === null) return
  e.preventDefault()
  tabs[next]?.focus()
}
