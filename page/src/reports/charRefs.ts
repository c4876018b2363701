// Character references of a text run between two tags, decoded as a browser's HTML tokenizer does.
// Numeric references and the few named ones reports use are decoded here; a run with any other
// named reference goes through the page's HTML parser, which knows the whole table.

const NAMED = new Map([
  ['amp', '&'],
  ['lt', '<'],
  ['gt', '>'],
  ['quot', '"'],
  ['apos', "'"],
  ['nbsp', '\u00a0'],
])

// Numbers 0x80 to 0x9F stand for the characters of windows-1252 where it has one.
const C1_CONTROLS = new Map([
  [0x80, 0x20ac], [0x82, 0x201a], [0x83, 0x0192], [0x84, 0x201e], [0x85, 0x2026], [0x86, 0x2020],
  [0x87, 0x2021], [0x88, 0x02c6], [0x89, 0x2030], [0x8a, 0x0160], [0x8b, 0x2039], [0x8c, 0x0152],
  [0x8e, 0x017d], [0x91, 0x2018], [0x92, 0x2019], [0x93, 0x201c], [0x94, 0x201d], [0x95, 0x2022],
  [0x96, 0x2013], [0x97, 0x2014], [0x98, 0x02dc], [0x99, 0x2122], [0x9a, 0x0161], [0x9b, 0x203a],
  [0x9c, 0x0153], [0x9e, 0x017e], [0x9f, 0x0178],
])

const ABOVE_UNICODE = 0x110000

function isAlphanumeric(c: number): boolean {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122)
}

function digitValue(c: number, hex: boolean): number {
  if (c >= 48 && c <= 57) return c - 48
  if (!hex) return -1
  const lower = c | 0x20
  return lower >= 97 && lower <= 102 ? lower - 87 : -1
}

function codePointText(value: number): string {
  if (value === 0 || value >= ABOVE_UNICODE || (value >= 0xd800 && value <= 0xdfff)) return '\ufffd'
  return String.fromCodePoint(C1_CONTROLS.get(value) ?? value)
}

interface Numeric {
  text: string
  end: number
}

// A reference starting "&#" at `at`; without digits the characters stay as they are.
function numericReference(run: string, at: number): Numeric {
  const hex = (run.charCodeAt(at + 2) | 0x20) === 120
  const first = at + (hex ? 3 : 2)
  let i = first
  let value = 0
  for (; i < run.length; i++) {
    const digit = digitValue(run.charCodeAt(i), hex)
    if (digit < 0) break
    value = Math.min(value * (hex ? 16 : 10) + digit, ABOVE_UNICODE)
  }
  if (i === first) return { text: run.slice(at, first), end: first }
  if (run.charCodeAt(i) === 59) i++
  return { text: codePointText(value), end: i }
}

function decodeWithParser(run: string): string | null {
  try {
    const doc = new DOMParser().parseFromString(`<!DOCTYPE html><body>${run}`, 'text/html')
    return doc.body.textContent ?? ''
  } catch {
    return null
  }
}

// The run's text with its references decoded and its NUL characters dropped (the tree builder
// drops them in cells and between them); null when the page's HTML parser failed on it.
export function decodeRunText(run: string, parsed: Map<string, string | null>): string | null {
  if (run.indexOf('&') < 0) return run.indexOf('\0') < 0 ? run : run.replaceAll('\0', '')
  let out = ''
  let last = 0
  let at = run.indexOf('&')
  while (at >= 0) {
    const next = run.charCodeAt(at + 1)
    if (next === 35) {
      const numeric = numericReference(run, at)
      out += run.slice(last, at) + numeric.text
      last = numeric.end
    } else if (isAlphanumeric(next)) {
      let end = at + 1
      while (end < run.length && isAlphanumeric(run.charCodeAt(end))) end++
      const known = run.charCodeAt(end) === 59 ? NAMED.get(run.slice(at + 1, end)) : undefined
      if (known === undefined) {
        if (!parsed.has(run)) parsed.set(run, decodeWithParser(run))
        return parsed.get(run) ?? null
      }
      out += run.slice(last, at) + known
      last = end + 1
    }
    at = run.indexOf('&', Math.max(last, at + 1))
  }
  out += run.slice(last)
  return out.indexOf('\0') < 0 ? out : out.replaceAll('\0', '')
}
