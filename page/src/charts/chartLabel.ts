// A drawn chart's text alternative: its title and the range it shows.
export function chartLabel(title: string, first: string | undefined, last: string | undefined): string {
  return first === undefined || last === undefined ? title : `${title}: ${first} – ${last}`
}

// The day of a time axis value (ms since 1970, UTC, as the charts draw it) as YYYY-MM-DD.
export function axisDay(ms: number | undefined): string | undefined {
  return ms === undefined || !Number.isFinite(ms) ? undefined : new Date(ms).toISOString().slice(0, 10)
}
