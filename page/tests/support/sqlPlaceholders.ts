// The parameter names of one SQL statement in order of first appearance, found the way SQLite's
// tokenizer finds them: outside string literals, quoted identifiers and comments.

function isIdChar(c: string): boolean {
  return /[A-Za-z0-9_$]/.test(c) || c.charCodeAt(0) >= 0x80
}

// Index of the first character after a quoted run that began at `start` and closes with `close`
// (doubled `close` characters stand for one).
function skipQuoted(sql: string, start: number, close: string): number {
  let i = start + 1
  while (i < sql.length) {
    if (sql[i] === close) {
      if (sql[i + 1] === close && close !== ']') i += 2
      else return i + 1
    } else i++
  }
  return i
}

export function placeholderNames(sql: string): string[] {
  const names: string[] = []
  let i = 0
  while (i < sql.length) {
    const c = sql[i]
    if (c === "'" || c === '"' || c === '`') i = skipQuoted(sql, i, c)
    else if (c === '[') i = skipQuoted(sql, i, ']')
    else if (c === '-' && sql[i + 1] === '-') {
      const end = sql.indexOf('\n', i)
      i = end < 0 ? sql.length : end + 1
    } else if (c === '/' && sql[i + 1] === '*') {
      const end = sql.indexOf('*/', i + 2)
      i = end < 0 ? sql.length : end + 2
    } else if (c === '?' || c === ':' || c === '@' || c === '$') {
      let j = i + 1
      if (c === '?') while (j < sql.length && /[0-9]/.test(sql[j])) j++
      else while (j < sql.length && isIdChar(sql[j])) j++
      const name = sql.slice(i, j)
      if (!names.includes(name)) names.push(name)
      i = j
    } else if (isIdChar(c)) {
      // an identifier or number: a "$" inside it is part of the word
      while (i < sql.length && isIdChar(sql[i])) i++
    } else i++
  }
  return names
}
