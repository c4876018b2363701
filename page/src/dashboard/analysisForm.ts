// The analysis settings dialog's form: filled from the settings in force, turned back into settings.
import { defaultAnalysisSettings } from '../stats/analysisSettings'
import type { AnalysisSettings, TimeRange } from '../stats/records'
import { cutList, type AvailableValues } from './availableValues'

export interface AnalysisForm {
  balance: string | number
  dateFrom: string
  dateTo: string
  // checked values, in the order they were checked
  days: number[]
  ranges: TimeRange[]
  lotNormalize: boolean
  fixedLot: string | number
  symbols: string[]
  comments: string[]
  commentSearch: string
}

export const HOURS: readonly number[] = Array.from({ length: 24 }, (_, h) => h)

function numberText(v: number | null): string {
  return v === null ? '' : String(v)
}

// Checked values: the stored ones that the trades offer; none of them (or no filter) checks all.
function checked<T>(stored: readonly T[] | null, offered: readonly T[]): T[] {
  return cutList(stored, offered) ?? [...offered]
}

export function fillForm(config: AnalysisSettings, available: AvailableValues): AnalysisForm {
  return {
    balance: numberText(config.customBalance),
    dateFrom: config.dateFrom ?? '',
    dateTo: config.dateTo ?? '',
    days: checked(config.days, available.days),
    ranges: (config.timeRanges ?? []).map((r) => ({ from: r.from, to: r.to })),
    lotNormalize: config.lotNormalize,
    fixedLot: numberText(config.defaultLot),
    symbols: checked(config.symbols, available.symbols),
    comments: checked(config.comments, available.comments),
    commentSearch: config.commentSearch ?? '',
  }
}

// A number field's content: empty, or a text that reads as no finite number, is no value.
export function fieldNumber(v: string | number): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (v.trim() === '') return null
  const n = Number(v)
  return Number.isFinite(n) ? n : null
}

// Everything or nothing checked means no filter.
function listFilter<T>(picked: readonly T[], offered: readonly T[]): T[] | null {
  const inOffer = picked.filter((v) => offered.includes(v))
  return inOffer.length === 0 || offered.every((v) => inOffer.includes(v)) ? null : inOffer
}

// Fields in the order of the defaults, which the "is default" comparison relies on.
export function collectSettings(form: AnalysisForm, available: AvailableValues): AnalysisSettings {
  const days = listFilter(form.days, available.days)
  return {
    customBalance: fieldNumber(form.balance),
    symbols: listFilter(form.symbols, available.symbols),
    dateFrom: form.dateFrom || null,
    dateTo: form.dateTo || null,
    days: days && [...days].sort((a, b) => a - b),
    timeRanges: form.ranges.length ? form.ranges.map((r) => ({ from: r.from, to: r.to })) : null,
    lotNormalize: form.lotNormalize,
    defaultLot: fieldNumber(form.fixedLot),
    comments: listFilter(form.comments, available.comments),
    commentSearch: form.commentSearch.trim() || null,
  }
}

export function resetForm(available: AvailableValues): AnalysisForm {
  return fillForm(defaultAnalysisSettings(), available)
}

export function toggled<T>(list: readonly T[], value: T): T[] {
  return list.includes(value) ? list.filter((v) => v !== value) : [...list, value]
}
