// Numbers as the tester prints them: only digits, full stops and hyphen-minus count; commas are thousands separators.

const MINUS = 45
const POINT = 46

// Up to 15 digits are an exact integer, and so are the powers of ten up to 1e22: their quotient is
// the decimal number correctly rounded, as Number() would read it.
const EXACT_DIGITS = 15
const POWERS_OF_TEN = Array.from({ length: 23 }, (_, k) => 10 ** k)

function isDigit(c: number): boolean {
  return c >= 48 && c <= 57
}

// The character code at `i`, -1 past the end (reading past the end would cost optimised code its
// optimisation).
function codeAt(text: string, i: number): number {
  return i < text.length ? text.charCodeAt(i) : -1
}

// The position of the next character that counts, at or after `i`.
function nextKept(text: string, i: number): number {
  while (i < text.length) {
    const c = text.charCodeAt(i)
    if (isDigit(c) || c === POINT || c === MINUS) return i
    i++
  }
  return i
}

function slowNumber(text: string): number {
  const kept = text.replace(/[^0-9.-]/g, '')
  const match = /^-?(?:\d+(?:\.\d*)?|\.\d+)/.exec(kept)
  return match ? Number(match[0]) : 0
}

// Reads, from the characters that count, an optional minus and digits with at most one point (digits
// on one side of it at least); 0 when there is no such number or it is not finite.
export function parseReportNumber(text: string): number {
  let i = nextKept(text, 0)
  const negative = codeAt(text, i) === MINUS
  if (negative) i = nextKept(text, i + 1)
  let mantissa = 0
  let integerDigits = 0
  let fractionDigits = 0
  while (isDigit(codeAt(text, i))) {
    mantissa = mantissa * 10 + text.charCodeAt(i) - 48
    integerDigits++
    i = nextKept(text, i + 1)
  }
  if (codeAt(text, i) === POINT) {
    i = nextKept(text, i + 1)
    while (isDigit(codeAt(text, i))) {
      mantissa = mantissa * 10 + text.charCodeAt(i) - 48
      fractionDigits++
      i = nextKept(text, i + 1)
    }
  }
  if (integerDigits === 0 && fractionDigits === 0) return 0
  const value = integerDigits + fractionDigits <= EXACT_DIGITS ? mantissa / POWERS_OF_TEN[fractionDigits] : Math.abs(slowNumber(text))
  return Number.isFinite(value) ? (negative ? -value : value) + 0 : 0
}

export function parseReportInteger(text: string): number {
  return Math.trunc(parseReportNumber(text)) + 0
}
