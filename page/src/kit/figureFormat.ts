// The page's one formatting kit for figures. A missing or non-finite figure is "—" in every
// formatter, never "NaN", "Infinity" or a zero it does not have.

export const MISSING = '—'

export type FigureClass = 'pos' | 'neg' | ''

const DECIMAL_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i

// A finite number as it stands, a text read as a decimal number, anything else null.
export function figureValue(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (typeof v === 'string' && DECIMAL_TEXT.test(v.trim())) {
    const n = Number(v.trim())
    return Number.isFinite(n) ? n : null
  }
  return null
}

// Rounds to `decimals` places with halves towards positive infinity, as the statistics do.
function rounded(v: number, decimals: number): number {
  const scale = 10 ** decimals
  const r = Math.round(v * scale) / scale
  return Number.isFinite(r) ? r + 0 : v
}

// 12.5 with 2 decimals gives "12.50": exactly that many decimals, no grouping.
export function formatFixed(v: unknown, decimals = 2): string {
  const n = figureValue(v)
  return n === null ? MISSING : rounded(n, decimals).toFixed(decimals)
}

// formatFixed between a prefix and a suffix ("$12", "0.55%"), or "—" alone for a missing figure.
export function formatAffixed(v: unknown, decimals: number, prefix: string, suffix = ''): string {
  const text = formatFixed(v, decimals)
  return text === MISSING ? MISSING : `${prefix}${text}${suffix}`
}

// One formatter per number of decimals, made once: a call with fresh options builds one each time.
const groupedFormats = new Map<number, Intl.NumberFormat>()

function grouped(magnitude: number, decimals: number): string {
  let format = groupedFormats.get(decimals)
  if (!format) {
    format = new Intl.NumberFormat('en-US', { minimumFractionDigits: decimals, maximumFractionDigits: decimals })
    groupedFormats.set(decimals, format)
  }
  return format.format(magnitude)
}

const CURRENCY_SIGNS: Readonly<Record<string, string>> = Object.freeze({ USD: '$', EUR: '€', GBP: '£', JPY: '¥' })

// The sign money of an account's currency is shown with: "$" for USD and for an account that names
// none, "€", "£" or "¥" for those, else the currency's code and a space ("CHF ").
export function currencySign(currency?: string | null): string {
  const code = (currency ?? '').trim().toUpperCase()
  if (code === '') return '$'
  return CURRENCY_SIGNS[code] ?? `${code} `
}

// The currency's mark standing alone, as in a heading or after a figure: "$", "€", "CHF".
export function currencyMark(currency?: string | null): string {
  return currencySign(currency).trim()
}

// A heading whose text names money by "$" ("P&L $"), with the account currency's mark in its place.
export function moneyHeading(text: string, currency?: string | null): string {
  return text.replace('$', currencyMark(currency))
}

// Signed amount: "+$1,234.5", "-$40", "$0", "+€12"; the sign follows the shown (rounded) amount.
export function formatMoney(v: unknown, decimals = 0, currency?: string | null): string {
  const n = figureValue(v)
  if (n === null) return MISSING
  const r = rounded(n, decimals)
  const sign = r > 0 ? '+' : r < 0 ? '-' : ''
  return `${sign}${currencySign(currency)}${grouped(Math.abs(r), decimals)}`
}

// Amount with a minus only: "-$1,234.50", "$1,234.50", "€12.00" (the lists' money cells).
export function formatAmount(v: unknown, decimals = 2, currency?: string | null): string {
  const n = figureValue(v)
  if (n === null) return MISSING
  const r = rounded(n, decimals)
  return `${r < 0 ? '-' : ''}${currencySign(currency)}${grouped(Math.abs(r), decimals)}`
}

// 1234.5 with 2 decimals gives "1,234.50": en-US grouping, a minus only.
export function formatGrouped(v: unknown, decimals = 2): string {
  const n = figureValue(v)
  if (n === null) return MISSING
  const r = rounded(n, decimals)
  return `${r < 0 ? '-' : ''}${grouped(Math.abs(r), decimals)}`
}

// "pos" for 0 or more, "neg" below 0, no class for a missing figure.
export function signClass(v: unknown): FigureClass {
  const n = figureValue(v)
  if (n === null) return ''
  return n >= 0 ? 'pos' : 'neg'
}

function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

// The date from `ms`, or null for a missing figure or a time beyond the calendar.
function dateAt(ms: unknown): Date | null {
  const n = figureValue(ms)
  if (n === null) return null
  const d = new Date(n)
  return Number.isNaN(d.getTime()) ? null : d
}

// "2024-03-05 07:09" in UTC.
export function formatUtcMinute(ms: unknown): string {
  const d = dateAt(ms)
  if (d === null) return MISSING
  return `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`
}

// "2024-03-05 07:09" on the local clock, in the same form as formatUtcMinute.
export function formatLocalMinute(ms: unknown): string {
  const d = dateAt(ms)
  if (d === null) return MISSING
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())} ${pad2(d.getHours())}:${pad2(d.getMinutes())}`
}

// "45m", "1h 1m", "1d 1h" from milliseconds, counted in whole minutes.
export function formatDuration(ms: unknown): string {
  const n = figureValue(ms)
  if (n === null) return MISSING
  const minutes = Math.round(n / 60000)
  if (minutes < 60) return `${minutes}m`
  const hours = Math.floor(minutes / 60)
  if (hours < 24) return `${hours}h ${minutes % 60}m`
  return `${Math.floor(hours / 24)}d ${hours % 24}h`
}

// The shortest text that reads back as the number, written without an exponent (1.2e-7 gives
// "0.00000012"), as a price is shown.
export function shortestDecimalText(v: unknown): string {
  const n = figureValue(v)
  if (n === null) return MISSING
  const text = String(n)
  const m = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text)
  if (!m) return text
  const [, sign, lead, rest = '', exponent] = m
  const digits = lead + rest
  const point = 1 + Number(exponent)
  if (point <= 0) return `${sign}0.${'0'.repeat(-point)}${digits}`
  if (point >= digits.length) return sign + digits + '0'.repeat(point - digits.length)
  return `${sign}${digits.slice(0, point)}.${digits.slice(point)}`
}
