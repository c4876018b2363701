// What the updates card shows in its check row, by the update state.
import type { AvailableUpdate, UpdateState } from './updateStore'

export type CheckRow =
  | { kind: 'available'; version: string }
  | { kind: 'downloading'; percent: number | null }
  | { kind: 'ready' }
  | { kind: 'check'; upToDate: boolean; checking: boolean }

export function checkRow(
  state: UpdateState,
  available: AvailableUpdate | null,
  percent: number | null,
  upToDate: boolean,
): CheckRow {
  switch (state) {
    case 'available':
      return { kind: 'available', version: available?.version ?? '' }
    case 'downloading':
      return { kind: 'downloading', percent }
    case 'ready':
      return { kind: 'ready' }
    default:
      return { kind: 'check', upToDate: upToDate && state !== 'error', checking: state === 'checking' }
  }
}

// The release notes shown under the row: those of the available update, while it is offered.
export function shownNotes(state: UpdateState, available: AvailableUpdate | null): string | null {
  return state === 'available' && available?.notes ? available.notes : null
}

export interface ErrorLine {
  text: string
  // the failure's own text, when the line says less than it
  detail: string | null
}

// The host's text for a request that never reached its server (refused, no route, no name,
// timed out); it names the address and port.
const UNREACHABLE = /^error sending request\b/

// A check or download that could not reach the update server reads as one plain line, the
// transport's text only in its tooltip; any other failure shows its own message.
export function updateErrorLine(error: string, unreachable: string): ErrorLine {
  return UNREACHABLE.test(error) ? { text: unreachable, detail: error } : { text: error, detail: null }
}
