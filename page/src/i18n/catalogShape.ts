import type { en } from './en'

// Every catalog follows the English one: same sections, groups and keys, in the same order.
export type FullCatalog = typeof en

type Subset<T> = { [K in keyof T]?: T[K] extends string ? string : Subset<T[K]> }

// A catalog that leaves some English keys out and has none of its own.
export type ShorterCatalog = Subset<FullCatalog>

export type MessageCatalog = FullCatalog | ShorterCatalog
