import type { AnalysisSettings } from './records'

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
