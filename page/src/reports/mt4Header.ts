// Header blocks of a MetaTrader 4 report: the expert (16pt) and the broker line with its build (10pt).
import type { ReportMeta } from './reportRecords'

const BUILD_GROUP = /\(build\s*\d+\)/i

export function readMt4Header(doc: Document, meta: ReportMeta): void {
  for (const div of Array.from(doc.querySelectorAll('div[style]'))) {
    const style = (div.getAttribute('style') ?? '').toLowerCase()
    const text = (div.textContent ?? '').trim()
    if (!text) continue
    if (style.includes('16pt')) meta.expert = text
    if (style.includes('10pt') && /build/i.test(text)) meta.broker = text.replace(BUILD_GROUP, '').trim()
  }
}
