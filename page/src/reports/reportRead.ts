// A report's text read as its parts arrive, in slices that give the page its turn, and checked
// whole: the one way a report becomes a result, whichever page reads it.
import { isMt4Report, MT4_HEAD_CHARS } from './mt4Detect'
import { parseMt4ReportInParts } from './mt4Report'
import { parseMt5ReportInParts } from './mt5Report'
import { onePart, type PartsRead, type TextPart } from './rowsInParts'
import type { ParsedReport } from './reportRecords'
import { workSlices } from '../kit/workSlices'
import { checkWholeClosedInSlices, closesDocumentParts, closingTag } from './wholeReport'

// A report's text as its parts arrive: its head tells the platform; either is read part by part in
// slices that give the page its turn.
export async function parseReportParts(
  source: AsyncIterable<TextPart>,
  pause: (share: number) => Promise<void>,
): Promise<PartsRead> {
  const parts = source[Symbol.asyncIterator]()
  const head: TextPart[] = []
  let headLength = 0
  while (headLength < MT4_HEAD_CHARS) {
    const next = await parts.next()
    if (next.done) break
    head.push(next.value)
    headLength += next.value.text.length
  }
  const rest = { [Symbol.asyncIterator]: () => parts }
  let headText = ''
  for (const part of head) {
    if (headText.length >= MT4_HEAD_CHARS) break
    headText += part.text.slice(0, MT4_HEAD_CHARS - headText.length)
  }
  return isMt4Report(headText) ? parseMt4ReportInParts(head, rest, pause) : parseMt5ReportInParts(head, rest, pause)
}

// As parseReportParts for a text at hand.
export async function parseReportTextInSlices(text: string, pause: (share: number) => Promise<void>): Promise<ParsedReport> {
  return (await parseReportParts(onePart(text), pause)).report
}

// The report the parts make, refused when cut: a cut report is never stored as the whole run. The
// deals are checked in slices too, the whole text read.
export async function readWholeReport(
  source: AsyncIterable<TextPart>,
  pause: (share: number) => Promise<void>,
): Promise<ParsedReport> {
  const read = await parseReportParts(source, pause)
  const tag = closingTag(read.parts[0] ?? '')
  return checkWholeClosedInSlices(closesDocumentParts(read.parts, tag), read.report, tag, workSlices(() => pause(1)))
}
