// Settings bound to "lrv." keys of local storage: a view declares a remembered value in one line.
// Each call makes an independent value; nothing is written until the value changes.
import { ref, watch, type Ref } from 'vue'
import { readStored, writeStored } from './localStore'

function bind<T>(key: string, initial: T, toText: (value: T) => string, deep = false): Ref<T> {
  const value = ref(initial) as Ref<T>
  watch(value, (next) => writeStored(key, toText(next)), { flush: 'sync', deep })
  return value
}

export function storedString(key: string, fallback: string): Ref<string> {
  return bind(key, readStored(key) ?? fallback, (v) => v)
}

// The stored text through the ordinary number rule: "" gives 0, a text that is no number NaN.
export function storedNumber(key: string, fallback: number): Ref<number> {
  const text = readStored(key)
  return bind(key, text === null ? fallback : Number(text), (v) => String(v))
}

export function storedBool(key: string, fallback: boolean): Ref<boolean> {
  const text = readStored(key)
  return bind(key, text === null ? fallback : text === '1', (v) => (v ? '1' : '0'))
}

function parsedOr<T>(text: string | null, fallback: T): T {
  if (text) {
    try {
      return JSON.parse(text) as T
    } catch {
      // The bad text stays stored until the value changes.
    }
  }
  return fallback === undefined ? fallback : (JSON.parse(JSON.stringify(fallback)) as T)
}

// Changes deep inside the value (a field, an element) write the whole value too.
export function storedJson<T>(key: string, fallback: T): Ref<T> {
  return bind(key, parsedOr(readStored(key), fallback), (v) => JSON.stringify(v), true)
}
