// Header blocks of a MetaTrader 4 report: the expert (16pt) and the broker line with its build (10pt).
import { decodeRunText } from './charRefs'
import { newTokenCursor, nextToken, skipRawText } from './htmlTokens'
import type { ReportMeta } from './reportRecords'

const BUILD_GROUP = /\(build\s*\d+\)/i

// One block with a style: its style as written and its whole text.
function readHeaderBlock(style: string, content: string, meta: ReportMeta): void {
  const lowered = style.toLowerCase()
  const text = content.trim()
  if (!text) return
  if (lowered.includes('16pt')) meta.expert = text
  if (lowered.includes('10pt') && /build/i.test(text)) meta.broker = text.replace(BUILD_GROUP, '').trim()
}

export function readMt4Header(doc: Document, meta: ReportMeta): void {
  for (const div of Array.from(doc.querySelectorAll('div[style]')))
    readHeaderBlock(div.getAttribute('style') ?? '', div.textContent ?? '', meta)
}

const STYLE_ATTRIBUTE = /\sstyle\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))/i
const HAS_STYLE = /\sstyle(?=[\s=/>])/i
// Their text is no markup.
const RAW_TEXT = new Set(['title', 'style', 'script', 'textarea', 'xmp', 'noscript', 'noembed', 'noframes', 'iframe'])

interface OpenBlock {
  // where its text goes, in the blocks' document order; null without a style
  found: { style: string; text: string } | null
  first: number
}

// As readMt4Header on the document, from the text before the report's first table alone, read by
// the page's own tokenizer; false, with nothing read, where that text does not settle the blocks as
// the whole document would (a block with a style still open at its end, a raw text or a reference
// that only the HTML parser decodes inside one). Blocks without a style, such as the terminal's
// centring block around the tables, may stay open.
export function readMt4HeaderText(head: string, meta: ReportMeta): boolean {
  const cursor = newTokenCursor(head)
  const open: OpenBlock[] = []
  const texts: string[] = []
  const found: { style: string; text: string }[] = []
  const styled = () => open.some((block) => block.found !== null)
  const decoded = new Map<string, string | null>()
  for (;;) {
    const at = cursor.pos
    nextToken(cursor)
    if (cursor.kind === 'eof') break
    if (cursor.kind === 'text') {
      if (open.length === 0) continue
      const text = decodeRunText(cursor.html.slice(cursor.start, cursor.end), decoded)
      if (text === null) return false
      texts.push(text)
    } else if (cursor.kind === 'start' && cursor.name === 'div') {
      const tag = cursor.html.slice(at, cursor.pos)
      const style = STYLE_ATTRIBUTE.exec(tag)
      if (style === null && HAS_STYLE.test(tag)) return false
      const value = style === null ? null : (style[1] ?? style[2] ?? style[3])
      if (value !== null && value.indexOf('&') >= 0) return false
      const block = value === null ? null : { style: value, text: '' }
      if (block) found.push(block)
      open.push({ found: block, first: texts.length })
    } else if (cursor.kind === 'start' && RAW_TEXT.has(cursor.name)) {
      if (styled()) return false
      skipRawText(cursor, cursor.name)
    } else if (cursor.kind === 'end' && cursor.name === 'div') {
      const block = open.pop()
      if (block?.found) block.found.text = texts.slice(block.first).join('')
      if (open.length === 0) texts.length = 0
    }
  }
  if (styled()) return false
  for (const block of found) readHeaderBlock(block.style, block.text, meta)
  return true
}
