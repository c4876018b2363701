// The cloud service's release list ("/releases") as the updates card shows it.

export interface CloudRelease {
  version: string
  pub_date?: string
  notes?: string
}

// A GET of a path below the cloud service's base, answering the parsed JSON.
export type CloudRequest = (path: string) => Promise<unknown>

// The answer's `items` that name their version as text, each with its date and notes where they
// are text; an answer without a list counts as no releases.
export function releaseItems(answer: unknown): CloudRelease[] {
  const items = typeof answer === 'object' && answer !== null ? (answer as { items?: unknown }).items : undefined
  if (!Array.isArray(items)) return []
  const releases: CloudRelease[] = []
  for (const item of items as unknown[]) {
    if (typeof item !== 'object' || item === null) continue
    const { version, pub_date, notes } = item as Record<string, unknown>
    if (typeof version !== 'string') continue
    const release: CloudRelease = { version }
    if (typeof pub_date === 'string') release.pub_date = pub_date
    if (typeof notes === 'string') release.notes = notes
    releases.push(release)
  }
  return releases
}

// The date part of the publication time: its first ten characters.
export function releaseDate(release: CloudRelease): string {
  return typeof release.pub_date === 'string' ? release.pub_date.slice(0, 10) : ''
}
