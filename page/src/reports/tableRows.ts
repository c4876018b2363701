// Table rows of a report document and the texts of their cells.
import { collapseSpace } from './reportText'

// One table row as the report readers take it: its whole text, white space collapsed, and the
// trimmed texts of its own data cells.
export interface ReportRow {
  text: string
  cells: string[]
}

// Every tr inside a table, in document order; rows of a nested table follow the row holding it.
export function tableRows(doc: Document): Element[] {
  return Array.from(doc.querySelectorAll('table tr'))
}

function isDataCell(el: Element): boolean {
  return el.tagName.toLowerCase() === 'td'
}

// The row's own data cells, each trimmed.
function rowCells(row: Element): string[] {
  return Array.from(row.children)
    .filter(isDataCell)
    .map((cell) => (cell.textContent ?? '').trim())
}

// Every data cell inside the row at any depth, each trimmed.
export function rowAllCells(row: Element): string[] {
  return Array.from(row.querySelectorAll('td')).map((cell) => (cell.textContent ?? '').trim())
}

export function rowText(row: Element): string {
  return collapseSpace(row.textContent ?? '')
}

export function documentRows(doc: Document): ReportRow[] {
  return tableRows(doc).map((row) => ({ text: rowText(row), cells: rowCells(row) }))
}
