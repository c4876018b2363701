// The sort of the backtest and portfolio lists: keys, the figure behind a key, stable ordering
// and the header's arrow.
import type { ListStats } from './records'

export type SortDir = 'asc' | 'desc'

// The sort keys of the list pages: the newest first, the name, or a list figure.
export type ListSortKey =
  | 'recent'
  | 'name'
  | 'pl'
  | 'tr'
  | 'wr'
  | 'pf'
  | 'stab'
  | 'sym'
  | 'ddusd'
  | 'dd'
  | 'wl'
  | 'retdd'
  | 'avgw'
  | 'avgl'

export type FigureKey = Exclude<ListSortKey, 'recent' | 'name'>

const fieldOf: Record<FigureKey, keyof ListStats> = {
  pl: 'pl',
  tr: 'trades',
  wr: 'winRate',
  pf: 'pf',
  stab: 'stability',
  sym: 'symmetry',
  ddusd: 'ddUsd',
  dd: 'ddPct',
  wl: 'wlRatio',
  retdd: 'retDd',
  avgw: 'avgWin',
  avgl: 'avgLoss',
}

// The list figure of a column; null when there are no figures or it is not a finite number.
export function figureOf(s: ListStats | undefined, key: FigureKey): number | null {
  const v = s?.[fieldOf[key]]
  return typeof v === 'number' && Number.isFinite(v) ? v : null
}

export function compareValues(a: number | string, b: number | string): number {
  if (typeof a === 'string' || typeof b === 'string') return String(a).localeCompare(String(b))
  return a < b ? -1 : a > b ? 1 : 0
}

// Stable: rows with equal values keep the order they came in, in either direction.
export function sortedBy<R>(rows: readonly R[], value: (row: R) => number | string, dir: SortDir): R[] {
  const sign = dir === 'desc' ? -1 : 1
  const keyed = rows.map((row) => ({ row, v: value(row) }))
  return keyed.sort((a, b) => sign * compareValues(a.v, b.v)).map((k) => k.row)
}

// A click on the sort column flips its direction; another column starts descending.
export function nextSort<K extends string>(current: K | null, dir: SortDir, clicked: K): [K, SortDir] {
  if (current === clicked) return [clicked, dir === 'desc' ? 'asc' : 'desc']
  return [clicked, 'desc']
}

// The sort menu's direction for its entry: Max DD % smallest first, every other largest first.
export function menuSortDir(key: ListSortKey): SortDir {
  return key === 'dd' ? 'asc' : 'desc'
}

// A header's text, with the arrow of the direction when its column is the sort column.
export function headerText<K extends string>(text: string, key: K | null, sortKey: K | null, dir: SortDir): string {
  if (key === null || key !== sortKey) return text
  return `${text}${dir === 'desc' ? ' ↓' : ' ↑'}`
}

// A column of a list table; `sort` is the key a click on its header chooses, null for a column
// that does not sort.
export interface ListColumn<K extends string> {
  key: K
  headerKey: string
  align: 'left' | 'center' | 'right'
  sort: ListSortKey | null
}

// An entry of a sort menu: key, the label's message key and the arrow after it.
export interface SortEntry {
  key: ListSortKey
  labelKey: string
  arrow: string
}
