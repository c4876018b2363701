// A report file's text through the core, in parts of a bounded size, so that no one answer holds
// the whole text and the page reads each part as it arrives.
import { invoke } from '../host/invoke'
import type { TextPart } from './rowsInParts'

// Bytes of text asked for at a time.
export const PART_LENGTH = 1 << 20

// The text's bytes from the part's offset up to `next`, and the whole text's size in bytes.
export interface ReportPart {
  text: string
  next: number
  size: number
}

export type ReadReportPart = (path: string, offset: number) => Promise<ReportPart>

export function readReportPart(path: string, offset: number): Promise<ReportPart> {
  return invoke<ReportPart>('read_report_file', { path, offset, length: PART_LENGTH })
}

// The parts from `first` (read at offset 0) on; `seen` hears each part with the offset it began at.
export async function* partsAfter(
  path: string,
  first: ReportPart,
  read: ReadReportPart,
  seen: (offset: number, part: ReportPart) => void = () => {},
): AsyncGenerator<TextPart> {
  let offset = 0
  let part = first
  for (;;) {
    if (part.next <= offset && part.next < part.size) throw new Error('Failed to read the report file')
    seen(offset, part)
    yield { text: part.text, share: part.size === 0 ? 1 : part.next / part.size }
    if (part.next >= part.size) return
    offset = part.next
    part = await read(path, offset)
  }
}

export async function* reportFileParts(path: string, read: ReadReportPart = readReportPart): AsyncGenerator<TextPart> {
  yield* partsAfter(path, await read(path, 0), read)
}
