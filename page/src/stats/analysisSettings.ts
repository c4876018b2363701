import type { AnalysisSettings, TimeRange } from './records'

export function defaultAnalysisSettings(): AnalysisSettings {
  return {
    customBalance: null,
    symbols: null,
    dateFrom: null,
    dateTo: null,
    days: null,
    timeRanges: null,
    lotNormalize: false,
    defaultLot: null,
    comments: null,
    commentSearch: null,
  }
}

const DATE_TEXT = /^\d{4}-\d{2}-\d{2}$/

function finiteOrNull(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null
}

function textsOrNull(v: unknown): string[] | null {
  return Array.isArray(v) && v.every((x) => typeof x === 'string') ? [...v] : null
}

function dateOrNull(v: unknown): string | null {
  return typeof v === 'string' && DATE_TEXT.test(v) ? v : null
}

function wholeIn(v: unknown, min: number, max: number): v is number {
  return typeof v === 'number' && Number.isInteger(v) && v >= min && v <= max
}

function daysOrNull(v: unknown): number[] | null {
  return Array.isArray(v) && v.every((d) => wholeIn(d, 1, 7)) ? [...v] : null
}

function rangesOrNull(v: unknown): TimeRange[] | null {
  if (!Array.isArray(v)) return null
  const ranges: TimeRange[] = []
  for (const r of v) {
    if (typeof r !== 'object' || r === null) return null
    const { from, to } = r as Record<string, unknown>
    if (!wholeIn(from, 0, 23) || !wholeIn(to, 0, 23)) return null
    ranges.push({ from, to })
  }
  return ranges
}

// Stored settings read back: every field starts at its default and takes the stored value only
// when that has the right type and range; unknown keys are dropped and the defaults' field order
// is kept, so the JSON comparison with the defaults still means "every field equal".
export function normalizeSettings(parsed: unknown): AnalysisSettings {
  const settings = defaultAnalysisSettings()
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return settings
  const p = parsed as Record<string, unknown>
  settings.customBalance = finiteOrNull(p.customBalance)
  settings.symbols = textsOrNull(p.symbols)
  settings.dateFrom = dateOrNull(p.dateFrom)
  settings.dateTo = dateOrNull(p.dateTo)
  settings.days = daysOrNull(p.days)
  settings.timeRanges = rangesOrNull(p.timeRanges)
  settings.lotNormalize = p.lotNormalize === true
  settings.defaultLot = finiteOrNull(p.defaultLot)
  settings.comments = textsOrNull(p.comments)
  settings.commentSearch = typeof p.commentSearch === 'string' ? p.commentSearch : null
  return settings
}

export function isDefaultSettings(settings: AnalysisSettings): boolean {
  return JSON.stringify(settings) === JSON.stringify(defaultAnalysisSettings())
}
