import { invoke } from './invoke'

// The host's file access, by absolute path. The grants admit reads in
// Documents, Desktop and Downloads, and everything else only below Documents
// (mkdir also on Documents itself); any other path fails with
// "forbidden path: " and the path.

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path })
}

export function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<null> {
  return invoke<null>('plugin:fs|mkdir', { path, options })
}

// The file's text; fails when it is not UTF-8.
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path })
}

// The file's text, or null when it holds more than `maxBytes` bytes (no more than that is read).
export function readTextFileUpTo(path: string, maxBytes: number): Promise<string | null> {
  return invoke<string | null>('plugin:fs|read_text_file', { path, options: { maxBytes } })
}

// Creates the file or replaces its content.
export function writeTextFile(path: string, data: string): Promise<null> {
  return invoke<null>('plugin:fs|write_text_file', { path, data })
}

// A folder needs `recursive` unless it is empty; a link goes, not what it points to.
export function remove(path: string, options: { recursive?: boolean } = {}): Promise<null> {
  return invoke<null>('plugin:fs|remove', { path, options })
}
