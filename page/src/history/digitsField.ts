// The digits field of the CSV and import dialogs, stored per instrument under a key of its own.
import { ref } from 'vue'
import { readStored, writeStored } from '../kit/localStore'

// The stored text as it stands; the instrument's own digits while the user has stored none.
export function digitsFieldStart(stored: string | null, instrumentDigits: number): string {
  return stored ?? String(instrumentDigits)
}

// The key of one instrument's typed digits under the field's key.
export function digitsKey(key: string, instrument: { duka: string }): string {
  return `${key}.${instrument.duka}`
}

// The field starts afresh for each instrument with what was typed for that one, or its own digits;
// only what the user types is stored, so the instrument's digits shown at the start are never
// taken for a choice.
export function storedDigitsField(key: string) {
  const text = ref('')
  let current = ''
  return {
    text,
    start(instrument: { duka: string; digits: number }) {
      current = digitsKey(key, instrument)
      text.value = digitsFieldStart(readStored(current), instrument.digits)
    },
    type(value: string) {
      text.value = value
      if (current) writeStored(current, value)
    },
  }
}
