import { invoke } from './invoke'

export type KnownDirectory = 'Document' | 'Desktop' | 'Download'

export function resolveDirectory(directory: KnownDirectory): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory })
}

export function documentDir(): Promise<string> {
  return resolveDirectory('Document')
}

export function join(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths })
}
