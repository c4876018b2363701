// What the settings page's cloud card shows of the account state.
import type { CloudErrorState } from './cloudError'
import type { CloudAccountInfo } from './cloudRecords'

export interface CardMessage {
  key: 'settings.errUnauthorized' | 'settings.errNetwork' | 'settings.errServer'
  values: { status?: string | number }
}

export function accountErrorMessage(error: CloudErrorState): CardMessage {
  if (error.kind === 'unauthorized') return { key: 'settings.errUnauthorized', values: {} }
  if (error.kind === 'network') return { key: 'settings.errNetwork', values: {} }
  return { key: 'settings.errServer', values: { status: error.status ?? '?' } }
}

// The account's e-mail address, or "" when the record carries none as text.
export function accountEmail(account: CloudAccountInfo | null): string {
  const email = account?.user?.email
  return typeof email === 'string' ? email : ''
}

// Connect runs only for a key that is not blank and while no check runs.
export function canConnect(keyText: string, busy: boolean): boolean {
  return !busy && keyText.trim() !== ''
}
