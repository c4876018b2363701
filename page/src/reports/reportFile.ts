// A report file's text through the core, in parts of a bounded size, so that no one answer holds
// the whole text and the page reads each part as it arrives.
import { invoke } from '../host/invoke'
import type { TextPart } from './mt5Report'

// Bytes of text asked for at a time.
export const PART_LENGTH = 1 << 20

interface PartAnswer {
  text: string
  next: number
  size: number
}

export async function* reportFileParts(path: string): AsyncGenerator<TextPart> {
  let offset = 0
  for (;;) {
    const part = await invoke<PartAnswer>('read_report_file', { path, offset, length: PART_LENGTH })
    if (part.next <= offset && part.next < part.size) throw new Error('Failed to read the report file')
    yield { text: part.text, share: part.size === 0 ? 1 : part.next / part.size }
    if (part.next >= part.size) return
    offset = part.next
  }
}
