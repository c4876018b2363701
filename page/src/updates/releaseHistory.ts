// The cloud service's release list ("/releases") as the updates card shows it.

export interface CloudRelease {
  version: string
  pub_date?: string
  notes?: string
}

// A GET of a path below the cloud service's base, answering the parsed JSON.
export type CloudRequest = (path: string) => Promise<unknown>

// The answer's `items`; an answer without a list counts as no releases.
export function releaseItems(answer: unknown): CloudRelease[] {
  const items = (answer as { items?: unknown } | null)?.items
  return Array.isArray(items) ? (items as CloudRelease[]) : []
}

// The date part of the publication time: its first ten characters.
export function releaseDate(release: CloudRelease): string {
  return typeof release.pub_date === 'string' ? release.pub_date.slice(0, 10) : ''
}
