// @vitest-environment jsdom
// A report's text read as its parts arrive gives what the whole text gives, wherever the parts are cut.
import fc from 'fast-check'
import { describe, expect, it } from 'vitest'
import { parseReportParts } from '../../src/reports/reportRead'
import { isMt4Report, MT4_HEAD_CHARS } from '../../src/reports/mt4Detect'
import { parseMt4Report } from '../../src/reports/mt4Report'
import { parseMt5Report } from '../../src/reports/mt5Report'
import type { TextPart } from '../../src/reports/rowsInParts'
import { createNestingCheck, tableNestingError } from '../../src/reports/tableNesting'
import { closesDocument, closesDocumentParts } from '../../src/reports/wholeReport'
import { largeMt5Report } from '../fixtures/largeMt5Report'
import { readFixture } from '../fixtures/readFixture'
import { mt4RunReport } from '../fixtures/runReports'

// The text cut at the given places, in order.
function cutInto(text: string, cuts: number[]): string[] {
  const at = [...new Set(cuts.map((c) => Math.min(c, text.length)))].sort((a, b) => a - b)
  const parts: string[] = []
  let from = 0
  for (const c of at) {
    parts.push(text.slice(from, c))
    from = c
  }
  parts.push(text.slice(from))
  return parts
}

async function* arriving(parts: string[]): AsyncGenerator<TextPart> {
  let sent = 0
  const total = parts.reduce((n, p) => n + p.length, 0)
  for (const text of parts) {
    sent += text.length
    yield { text, share: total === 0 ? 1 : sent / total }
  }
}

const noPause = async () => {}

// Markup whose pieces a cut may split: line breaks as CR LF, comments, references, raw text, a
// nested table, and the fixtures' own.
const TRICKY = largeMt5Report(40)
  .replace('<table', '<!-- a -- comment --><title>t</title><style>td{}</style><table')
  .replace(/\n/g, '\r\n')
  .replace('GridRunner', 'Grid&amp;Runner &#1046; &nbsp;x')
const TEXTS = [TRICKY, readFixture('mt5-en.html'), readFixture('mt5-ru-utf16le.html'), readFixture('mt5-hedging-en.html')]

describe('a report read in parts', () => {
  it('gives what the whole text gives, wherever the parts are cut', async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.constantFrom(...TEXTS.keys()),
        fc.array(fc.nat({ max: 60000 }), { maxLength: 40 }),
        async (which, cuts) => {
          const text = TEXTS[which]!
          const read = await parseReportParts(arriving(cutInto(text, cuts)), noPause)
          expect(read.report).toEqual(parseMt5Report(text))
          expect(read.parts.join('')).toBe(text)
        },
      ),
      { seed: 7602, numRuns: 60 },
    )
  })

  it('cuts each part at every place of a short text alike', async () => {
    const text = '<html><table>\r\n<tr><td>Deals</td></tr><!-- c --><tr><td>a&amp;b</td></tr></table></html>'
    for (let cut = 0; cut <= text.length; cut++) {
      const read = await parseReportParts(arriving([text.slice(0, cut), text.slice(cut)]), noPause)
      expect(read.report, `cut at ${cut}`).toEqual(parseMt5Report(text))
    }
  })

  it('reads a MetaTrader 4 text once all of it is in', async () => {
    const text = mt4RunReport([1250, -830, 402, 77])
    const read = await parseReportParts(arriving(cutInto(text, [100, 2000, 3000])), noPause)
    expect(read.report).toEqual(parseMt4Report(text))
  })

  it('refuses tables nested too deep, wherever their tags are cut', () => {
    const deep = '<table><tr><td>'.repeat(70) + 'x'
    for (const step of [1, 3, 7, 8, 9, 64]) {
      const check = createNestingCheck()
      let refusal: string | null = null
      for (let at = 0; at < deep.length && refusal === null; at += step) refusal = check.add(deep.slice(at, at + step), false)
      refusal ??= check.add('', true)
      expect(refusal, `parts of ${step}`).toBe(tableNestingError(deep))
    }
    const shallow = '<table><tr><td></td></tr></table>'.repeat(200)
    const check = createNestingCheck()
    for (let at = 0; at < shallow.length; at += 5) expect(check.add(shallow.slice(at, at + 5), false)).toBeNull()
    expect(check.add('', true)).toBeNull()
  })

  it('tells a closed document from the end of its parts', () => {
    for (const text of ['<html></html>', '<html></HTML >\n  ', '<html></html', '<html>', '', ' </html\t>', 'x</htm>']) {
      for (let cut = 0; cut <= text.length; cut++) {
        expect(closesDocumentParts([text.slice(0, cut), text.slice(cut), '']), `${text} cut at ${cut}`).toBe(closesDocument(text))
      }
    }
  })
})

describe('isMt4Report', () => {
  it('reads only the head of a text', () => {
    const mt4Head = '<table><tr bgcolor="#C0C0C0"><td>#</td></tr></table>'
    const filler = '<p>x</p>'.repeat(MT4_HEAD_CHARS / 8)
    expect(isMt4Report(mt4Head + filler + '<td>Direction</td>')).toBe(true)
    expect(isMt4Report(filler + mt4Head)).toBe(false)
    expect(isMt4Report('<td>Direction</td>' + mt4Head)).toBe(false)
  })
})
