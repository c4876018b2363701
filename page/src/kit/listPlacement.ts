// Where the frame puts the list of backtests or portfolios beside an open dashboard.

export type ListMode = 'sidebar' | 'bottom' | 'hidden'

// The stored list mode, written by the settings page and read by the frame.
export const LIST_MODE_KEY = 'lrv.bt.listMode'

export type ListPlacement = 'none' | 'sidebar' | 'bottom' | 'bar'

export const LIST_HEIGHT_MIN = 120
export const LIST_HEIGHT_MAX = 700

// Any stored mode other than the three places no list at all.
export function listPlacement(dashboardOpen: boolean, listMode: string): ListPlacement {
  if (!dashboardOpen) return 'none'
  if (listMode === 'sidebar') return 'sidebar'
  if (listMode === 'bottom') return 'bottom'
  return listMode === 'hidden' ? 'bar' : 'none'
}

// Dragging the bar up by d pixels makes the list d pixels taller, within the bounds.
export function draggedListHeight(startHeight: number, startY: number, currentY: number): number {
  return Math.min(LIST_HEIGHT_MAX, Math.max(LIST_HEIGHT_MIN, startHeight + (startY - currentY)))
}

export const LIST_HEIGHT_DEFAULT = 280

// A stored height is shown within the bounds; one that is no number shows the default.
export function shownListHeight(stored: number): number {
  return Number.isFinite(stored) ? Math.min(LIST_HEIGHT_MAX, Math.max(LIST_HEIGHT_MIN, stored)) : LIST_HEIGHT_DEFAULT
}
