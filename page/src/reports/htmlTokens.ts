// The tokens of an HTML text as a browser's tokenizer cuts them: text runs, start and end tags by
// their lower-case names, and the rest (comments, doctypes, bogus comments) as "other".

export type TokenKind = 'text' | 'start' | 'end' | 'other' | 'eof'

// The cursor and the last token read; `start` and `end` bound a text token in `html`.
export interface TokenCursor {
  html: string
  pos: number
  kind: TokenKind
  name: string
  start: number
  end: number
}

const LT = 60
const GT = 62
const SLASH = 47
const BANG = 33
const QUESTION = 63
const EQUALS = 61
const DASH = 45

// Line breaks reach the tokenizer as LF only.
export function newTokenCursor(html: string): TokenCursor {
  const text = html.indexOf('\r') < 0 ? html : html.replace(/\r\n?/g, '\n')
  return { html: text, pos: 0, kind: 'eof', name: '', start: 0, end: 0 }
}

function isSpace(c: number): boolean {
  return c === 32 || c === 10 || c === 9 || c === 12
}

function isAsciiAlpha(c: number): boolean {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122)
}

function opensToken(s: string, at: number): boolean {
  const c = s.charCodeAt(at + 1)
  if (isAsciiAlpha(c) || c === BANG || c === QUESTION) return true
  return c === SLASH && at + 2 < s.length
}

// The names of the table's own elements come back as these very strings, without a copy per tag.
const TABLE_NAMES = ['td', 'tr', 'th', 'table', 'tbody', 'thead', 'tfoot']

function isNameAt(s: string, at: number, name: string): boolean {
  for (let i = 0; i < name.length; i++) {
    const c = s.charCodeAt(at + i)
    if (!isAsciiAlpha(c) || (c | 0x20) !== name.charCodeAt(i)) return false
  }
  return true
}

// The name between `first` and `end`, lower-cased in ASCII, NUL read as U+FFFD.
function tagName(s: string, first: number, end: number): string {
  const length = end - first
  if (length === 2 || length === 5) {
    for (const name of TABLE_NAMES) if (name.length === length && isNameAt(s, first, name)) return name
  }
  const raw = s.slice(first, end)
  const lower = /[A-Z]/.test(raw) ? raw.replace(/[A-Z]+/g, (m) => m.toLowerCase()) : raw
  return lower.indexOf('\0') < 0 ? lower : lower.replaceAll('\0', '\ufffd')
}

// Past the ">" closing a tag whose attributes start at `from`, quoted values respected; -1 at the end
// of the text, where an unfinished tag is dropped.
function tagEnd(s: string, from: number): number {
  const n = s.length
  let j = from
  for (;;) {
    while (j < n && isSpace(s.charCodeAt(j))) j++
    if (j >= n) return -1
    let c = s.charCodeAt(j)
    if (c === GT) return j + 1
    if (c === SLASH) {
      j++
      if (j >= n) return -1
      if (s.charCodeAt(j) === GT) return j + 1
      continue
    }
    j++
    while (j < n) {
      c = s.charCodeAt(j)
      if (isSpace(c) || c === SLASH || c === GT || c === EQUALS) break
      j++
    }
    while (j < n && isSpace(s.charCodeAt(j))) j++
    if (j >= n) return -1
    if (s.charCodeAt(j) !== EQUALS) continue
    j++
    while (j < n && isSpace(s.charCodeAt(j))) j++
    if (j >= n) return -1
    c = s.charCodeAt(j)
    if (c === 34 || c === 39) {
      const close = s.indexOf(c === 34 ? '"' : "'", j + 1)
      if (close < 0) return -1
      j = close + 1
      continue
    }
    if (c === GT) return j + 1
    while (j < n) {
      c = s.charCodeAt(j)
      if (isSpace(c) || c === GT) break
      j++
    }
  }
}

function readTag(cursor: TokenCursor, at: number, kind: 'start' | 'end'): void {
  const s = cursor.html
  const first = at + (kind === 'start' ? 1 : 2)
  let j = first
  while (j < s.length) {
    const c = s.charCodeAt(j)
    if (isSpace(c) || c === SLASH || c === GT) break
    j++
  }
  const end = j < s.length ? tagEnd(s, j) : -1
  if (end < 0) {
    cursor.kind = 'eof'
    cursor.pos = s.length
    return
  }
  cursor.kind = kind
  cursor.name = tagName(s, first, j)
  cursor.pos = end
}

function skipTo(cursor: TokenCursor, end: number): void {
  cursor.kind = 'other'
  cursor.pos = end < 0 ? cursor.html.length : end
}

function readComment(cursor: TokenCursor, at: number): void {
  const s = cursor.html
  const k = at + 4
  if (s.charCodeAt(k) === GT) return skipTo(cursor, k + 1)
  if (s.charCodeAt(k) === DASH && s.charCodeAt(k + 1) === GT) return skipTo(cursor, k + 2)
  const dashes = s.indexOf('-->', k)
  const bang = s.indexOf('--!>', k)
  if (bang >= 0 && (dashes < 0 || bang < dashes)) return skipTo(cursor, bang + 4)
  skipTo(cursor, dashes < 0 ? -1 : dashes + 3)
}

function bogusComment(cursor: TokenCursor, from: number): void {
  const close = cursor.html.indexOf('>', from)
  skipTo(cursor, close < 0 ? -1 : close + 1)
}

// Reads the next token; "eof" at the end of the text.
export function nextToken(cursor: TokenCursor): void {
  const s = cursor.html
  const at = cursor.pos
  if (at >= s.length) {
    cursor.kind = 'eof'
    return
  }
  if (s.charCodeAt(at) === LT && opensToken(s, at)) {
    const c = s.charCodeAt(at + 1)
    if (isAsciiAlpha(c)) return readTag(cursor, at, 'start')
    if (c === BANG) {
      if (s.startsWith('--', at + 2)) return readComment(cursor, at)
      return bogusComment(cursor, at + 2)
    }
    if (c === QUESTION) return bogusComment(cursor, at + 1)
    const c2 = s.charCodeAt(at + 2)
    if (isAsciiAlpha(c2)) return readTag(cursor, at, 'end')
    if (c2 === GT) return skipTo(cursor, at + 3)
    return bogusComment(cursor, at + 2)
  }
  let j = at + 1
  for (;;) {
    j = s.indexOf('<', j)
    if (j < 0 || opensToken(s, j)) break
    j++
  }
  cursor.kind = 'text'
  cursor.start = at
  cursor.end = j < 0 ? s.length : j
  cursor.pos = cursor.end
}

// Moves past the text of a raw-text element such as title or style (`name` in lower case), up to
// the end tag that closes it, or to the end of the text.
export function skipRawText(cursor: TokenCursor, name: string): void {
  const s = cursor.html
  let at = cursor.pos
  for (;;) {
    at = s.indexOf('</', at)
    if (at < 0) {
      cursor.pos = s.length
      return
    }
    const after = s.charCodeAt(at + 2 + name.length)
    if (isNameAt(s, at + 2, name) && (isSpace(after) || after === SLASH || after === GT)) {
      cursor.pos = at
      return
    }
    at += 2
  }
}
