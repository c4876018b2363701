import { invoke } from './invoke'

// The cloud API key in the system's credential store (one entry,
// "lrv.cloud.apiKey"); the host never logs it or puts it in an error text.

export function readApiKey(): Promise<string | null> {
  return invoke<string | null>('plugin:credentials|get')
}

// `value` must not be empty; use removeApiKey to forget the key.
export function storeApiKey(value: string): Promise<null> {
  return invoke<null>('plugin:credentials|set', { value })
}

export function removeApiKey(): Promise<null> {
  return invoke<null>('plugin:credentials|delete')
}
