// Reads the table rows of a report text straight from its tokens, without building a document: the
// rows, their texts and their own data cells come out as a browser's HTML parser would build them.
// It follows tables, sections, rows and cells with their implied and missing tags, nested tables,
// comments and character references. Markup whose tree it does not follow (text or tags that the
// parser would move out of a table, foreign content, form controls, scripts, captions, column
// groups, tables nested very deep) makes it give up, and the caller reads the document through the
// HTML parser instead.
import { decodeRunText } from './charRefs'
import { newTokenCursor, nextToken, skipRawText, type TokenCursor } from './htmlTokens'
import { collapseSpace } from './reportText'
import type { ReportRow } from './tableRows'

// Their trees are not followed here, wherever they stand.
const NOT_FOLLOWED = new Set([
  'script', 'noscript', 'template', 'plaintext', 'select', 'svg', 'math', 'frameset', 'textarea', 'xmp',
  'iframe', 'noembed', 'noframes', 'pre', 'listing', 'caption', 'col', 'colgroup',
])

// Their text is no markup; outside tables it belongs to no row.
const RAW_TEXT = new Set(['title', 'style'])

const SECTIONS = new Set(['tbody', 'thead', 'tfoot'])

// End tags that a table, outside its cells, ignores.
const IGNORED_IN_TABLE = new Set(['body', 'caption', 'col', 'colgroup', 'html', 'td', 'th'])

interface OpenCell {
  data: boolean
  first: number
}

interface OpenRow {
  row: ReportRow
  first: number
  cell: OpenCell | null
  done: boolean
}

interface OpenTable {
  section: string | null
  row: OpenRow | null
}

interface Builder {
  cursor: TokenCursor
  visit: (row: ReportRow) => void
  // Rows begun and not yet handed on: a row goes once it and every row begun before it are done.
  waiting: OpenRow[]
  tables: OpenTable[]
  // Texts inserted while a row is open, in order; rows and cells keep where theirs begin.
  parts: string[]
  openRows: number
  decoded: Map<string, string | null>
  deepestTable: number
}

function currentTable(b: Builder): OpenTable | undefined {
  return b.tables.length > 0 ? b.tables[b.tables.length - 1] : undefined
}

// The text inserted since `first`.
function textFrom(b: Builder, first: number): string {
  const parts = b.parts
  if (first >= parts.length) return ''
  if (first === parts.length - 1) return parts[first]
  return first === 0 ? parts.join('') : parts.slice(first).join('')
}

// White space collapsed, without a copy of a text that has nothing to collapse.
function collapsed(text: string): string {
  return /^(?:\S+(?: \S+)*)?$/.test(text) ? text : collapseSpace(text)
}

function closeCell(b: Builder, row: OpenRow): void {
  const cell = row.cell
  if (!cell) return
  if (cell.data) row.row.cells.push(textFrom(b, cell.first).trim())
  row.cell = null
}

function closeRow(b: Builder, table: OpenTable): void {
  const row = table.row
  if (!row) return
  closeCell(b, row)
  row.row.text = collapsed(textFrom(b, row.first))
  row.done = true
  table.row = null
  b.openRows -= 1
  if (b.openRows === 0) b.parts.length = 0
  handOn(b)
}

function handOn(b: Builder): void {
  let done = 0
  while (done < b.waiting.length && b.waiting[done].done) b.visit(b.waiting[done++].row)
  if (done === b.waiting.length) b.waiting.length = 0
  else if (done > 0) b.waiting.splice(0, done)
}

function openRow(b: Builder, table: OpenTable): OpenRow {
  const row: OpenRow = { row: { text: '', cells: [] }, first: b.parts.length, cell: null, done: false }
  b.waiting.push(row)
  if (table.section === null) table.section = 'tbody'
  table.row = row
  b.openRows += 1
  return row
}

function closeTable(b: Builder): void {
  const table = b.tables.pop()
  if (table) closeRow(b, table)
}

function append(b: Builder, text: string): void {
  if (b.openRows > 0 && text !== '') b.parts.push(text)
}

// A start tag in a table outside its cells; false for a tag the table would move out of itself.
function startInTable(b: Builder, table: OpenTable, name: string): boolean {
  if (name === 'table') {
    closeTable(b)
    return startTag(b, name)
  }
  if (SECTIONS.has(name)) {
    closeRow(b, table)
    table.section = name
    return true
  }
  if (name === 'tr') {
    closeRow(b, table)
    openRow(b, table)
    return true
  }
  if (name === 'td' || name === 'th') {
    const row = table.row ?? openRow(b, table)
    row.cell = { data: name === 'td', first: b.parts.length }
    return true
  }
  return false
}

// Browsers stop nesting elements some hundreds deep and hang further ones higher up; tables nested
// that deep are left to the parser.
const DEEPEST_TABLE = 32

function openTable(b: Builder): boolean {
  b.tables.push({ section: null, row: null })
  return b.tables.length <= b.deepestTable
}

function startTag(b: Builder, name: string): boolean {
  if (NOT_FOLLOWED.has(name)) return false
  const table = currentTable(b)
  if (!table) {
    if (name === 'table') return openTable(b)
    if (RAW_TEXT.has(name)) skipRawText(b.cursor, name)
    return true
  }
  const row = table.row
  if (!row?.cell) return startInTable(b, table, name)
  if (name === 'table') return openTable(b)
  if (name === 'tr' || name === 'td' || name === 'th' || SECTIONS.has(name)) {
    closeCell(b, row)
    return startInTable(b, table, name)
  }
  return !RAW_TEXT.has(name)
}

function endInTable(b: Builder, table: OpenTable, name: string): boolean {
  if (name === 'table') closeTable(b)
  else if (name === 'tr') closeRow(b, table)
  else if (SECTIONS.has(name)) {
    if (table.section === name) {
      closeRow(b, table)
      table.section = null
    }
  } else if (!IGNORED_IN_TABLE.has(name)) return false
  return true
}

function endTag(b: Builder, name: string): boolean {
  const table = currentTable(b)
  if (!table) return true
  const row = table.row
  const cell = row?.cell
  if (!row || !cell) return endInTable(b, table, name)
  if (name === 'td' || name === 'th') {
    if (cell.data === (name === 'td')) closeCell(b, row)
  } else if (name === 'tr' || name === 'table' || (SECTIONS.has(name) && table.section === name)) {
    closeCell(b, row)
    return endInTable(b, table, name)
  }
  return true
}

function isTableSpace(text: string): boolean {
  return /^[ \t\n\f]*$/.test(text)
}

function text(b: Builder, raw: string): boolean {
  const table = currentTable(b)
  if (!table) return true
  const decoded = decodeRunText(raw, b.decoded)
  if (decoded === null) return false
  if (!table.row?.cell && !isTableSpace(decoded)) return false
  append(b, decoded)
  return true
}

// 'more' while tokens remain, 'done' at the end of the text, 'refused' at markup whose tree this
// reader does not follow, in which case the rows handed on so far are to be dropped.
export type RowReadState = 'more' | 'done' | 'refused'

// A reader of a text that arrives in parts: `add` puts a part at the end (`last` for the final
// one), and `read` answers 'wait' once it has read every token the parts so far hold whole. A
// token that reaches the end of the parts so far is read again once more text is in, so the rows
// come out as from the whole text at once. Tables nested deeper than `deepestTable` are refused.
export interface GrowingRowReader {
  add(text: string, last: boolean): void
  read(tokens: number): RowReadState | 'wait'
  // characters read so far
  readCharacters(): number
}

export function createGrowingRowReader(visit: (row: ReportRow) => void, deepestTable = DEEPEST_TABLE): GrowingRowReader {
  const b: Builder = {
    cursor: newTokenCursor(''),
    visit,
    waiting: [],
    tables: [],
    parts: [],
    openRows: 0,
    decoded: new Map(),
    deepestTable,
  }
  const cursor = b.cursor
  let state: RowReadState = 'more'
  let last = false
  // a carriage return that ends a part waits for the next, which may begin with its line feed
  let heldReturn = ''
  let dropped = 0
  return {
    add(text, isLast) {
      let piece = heldReturn + text
      heldReturn = ''
      if (!isLast && piece.endsWith('\r')) {
        heldReturn = '\r'
        piece = piece.slice(0, -1)
      }
      if (piece.indexOf('\r') >= 0) piece = piece.replace(/\r\n?/g, '\n')
      dropped += cursor.pos
      cursor.html = cursor.pos >= cursor.html.length ? piece : cursor.html.slice(cursor.pos) + piece
      cursor.pos = 0
      last = isLast
    },
    read(tokens) {
      for (let n = 0; state === 'more' && n < tokens; n++) {
        const at = cursor.pos
        nextToken(cursor)
        if (!last && cursor.pos >= cursor.html.length) {
          cursor.pos = at
          return 'wait'
        }
        let followed = true
        if (cursor.kind === 'eof') {
          while (b.tables.length > 0) closeTable(b)
          state = 'done'
        } else if (cursor.kind === 'text') followed = text(b, cursor.html.slice(cursor.start, cursor.end))
        else if (cursor.kind === 'start') {
          followed = startTag(b, cursor.name)
          // a raw text skipped to the end of the parts so far: its start tag is read again
          if (!last && followed && cursor.pos >= cursor.html.length) {
            cursor.pos = at
            return 'wait'
          }
        } else if (cursor.kind === 'end') followed = endTag(b, cursor.name)
        if (!followed) state = 'refused'
      }
      return state
    },
    readCharacters: () => dropped + cursor.pos,
  }
}

// Hands every row of every table to `visit` in document order, a nested table's rows after the row
// holding them; false when the text holds markup whose tree this reader does not follow, in which
// case the rows handed on so far are to be dropped.
export function readHtmlRows(html: string, visit: (row: ReportRow) => void): boolean {
  const reader = createGrowingRowReader(visit)
  reader.add(html, true)
  return reader.read(Infinity) === 'done'
}
