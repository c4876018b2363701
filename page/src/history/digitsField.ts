// The digits field of the CSV and import dialogs, bound to a stored key.
import { ref } from 'vue'
import { readStored, writeStored } from '../shell/localStore'

// The stored text as it stands; the instrument's own digits while the user has stored none.
export function digitsFieldStart(stored: string | null, instrumentDigits: number): string {
  return stored ?? String(instrumentDigits)
}

// The field starts afresh for each instrument; only what the user types is stored, so the
// instrument's digits shown at the start are never taken for a choice.
export function storedDigitsField(key: string) {
  const text = ref('')
  return {
    text,
    start(instrumentDigits: number) {
      text.value = digitsFieldStart(readStored(key), instrumentDigits)
    },
    type(value: string) {
      text.value = value
      writeStored(key, value)
    },
  }
}
