// A report's table rows read as its text arrives in parts, in slices that give the page its turn:
// the one reading both platforms' reports share.
import { createGrowingRowReader, type RowReadState } from './htmlRows'
import type { ParsedReport } from './reportRecords'
import { createNestingCheck } from './tableNesting'
import type { ReportRow } from './tableRows'

// Tokens read between two looks at the clock, the time a slice may run before it gives way, and
// the most tokens one slice reads whatever the clock says.
const SLICE_TOKENS = 2000
const SLICE_MS = 12
const MAX_SLICE_TOKENS = 20 * SLICE_TOKENS

// One part of a report's text as it arrives, with the share of the whole text it ends at (0 to 1).
export interface TextPart {
  text: string
  share: number
}

export async function* onePart(text: string): AsyncGenerator<TextPart> {
  yield { text, share: 1 }
}

// A report read from its parts, and the parts it came in.
export interface PartsRead {
  report: ParsedReport
  parts: string[]
}

// How the rows' reading ended: 'done' with every row handed on, 'refused' at markup the fast reader
// does not follow (the rows handed on are to be dropped), 'nested' when the tables nest deeper
// than the bound (the parts stop there).
export interface RowsRead {
  state: 'done' | 'refused' | 'nested'
  parts: string[]
}

export interface RowsReading {
  clock?: () => number
  // tables nested deeper than this are refused
  deepestTable?: number
}

// Hands each row to `visit` as its parts arrive; `pause` is awaited between slices and between
// parts with the share of the text read so far (0 to 1). `first` is what of the text has arrived.
export async function readRowsInParts(
  first: TextPart[],
  rest: AsyncIterable<TextPart>,
  pause: (share: number) => Promise<void>,
  visit: (row: ReportRow) => void,
  { clock = () => performance.now(), deepestTable }: RowsReading = {},
): Promise<RowsRead> {
  const parts: string[] = []
  const nesting = createNestingCheck()
  const reader = createGrowingRowReader(visit, deepestTable)
  const read = { state: 'more' as RowReadState | 'wait' }
  let arrivedShare = 0
  let arrived = 0
  const share = () => (arrived === 0 ? 0 : Math.min(1, (arrivedShare * reader.readCharacters()) / arrived))
  // reads what has arrived, pausing between slices, until it needs more text or ends
  const readArrived = async (): Promise<void> => {
    for (;;) {
      const began = clock()
      let tokens = 0
      do {
        read.state = reader.read(SLICE_TOKENS)
        tokens += SLICE_TOKENS
      } while (read.state === 'more' && tokens < MAX_SLICE_TOKENS && clock() - began < SLICE_MS)
      if (read.state !== 'more') return
      await pause(share())
    }
  }
  // false once the tables nest too deep
  const take = async (text: string, last: boolean): Promise<boolean> => {
    parts.push(text)
    if (nesting.add(text, last) !== null) return false
    if (read.state === 'refused') return true
    reader.add(text, last)
    await readArrived()
    return true
  }
  for (const part of first) {
    arrivedShare = part.share
    arrived += part.text.length
    if (!(await take(part.text, false))) return { state: 'nested', parts }
  }
  let pending = false
  for await (const part of rest) {
    if (pending) await pause(share())
    pending = true
    arrivedShare = part.share
    arrived += part.text.length
    if (!(await take(part.text, false))) return { state: 'nested', parts }
  }
  if (!(await take('', true))) return { state: 'nested', parts }
  return { state: read.state === 'done' ? 'done' : 'refused', parts }
}
