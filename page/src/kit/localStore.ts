// Reads and writes of the web view's local storage that never throw: a store that cannot be
// reached reads as empty and keeps nothing. Each change is also handed to the host to keep.

import { keepPageSettings } from '../host/invoke'
// read only once the kept settings are back
import '../host/keptSettings'

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key)
  } catch {
    return null
  }
}

export function writeStored(key: string, text: string): void {
  try {
    window.localStorage.setItem(key, text)
    keepPageSettings()
  } catch {
    // Full or blocked storage: the value lives on in memory for this page.
  }
}

export function removeStored(key: string): void {
  try {
    window.localStorage.removeItem(key)
    keepPageSettings()
  } catch {
    // Nothing to remove from a store that cannot be reached.
  }
}
