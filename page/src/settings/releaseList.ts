// The release list of the cloud service's "/releases" answer, as the version history shows it.
export interface CloudRelease {
  version: string
  pub_date: string
  notes?: string
}

type Fields = Record<string, unknown>

// The answer's `items` that carry a version text; anything else in the answer is left out.
export function releasesOf(answer: unknown): CloudRelease[] {
  const items = typeof answer === 'object' && answer !== null ? (answer as Fields).items : undefined
  if (!Array.isArray(items)) return []
  const releases: CloudRelease[] = []
  for (const item of items) {
    if (typeof item !== 'object' || item === null) continue
    const { version, pub_date, notes } = item as Fields
    if (typeof version !== 'string') continue
    const release: CloudRelease = { version, pub_date: typeof pub_date === 'string' ? pub_date : '' }
    if (typeof notes === 'string') release.notes = notes
    releases.push(release)
  }
  return releases
}

// The date part of the publication time: its first 10 characters.
export function releaseDate(release: CloudRelease): string {
  return release.pub_date.slice(0, 10)
}
