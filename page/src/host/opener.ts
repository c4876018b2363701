import { invoke } from './invoke'

// The host's opener: addresses (mailto:, tel:, http:, https:) and folders
// below Documents go to the system's default handler. Links that open a new
// window are sent here by the host's own script; the page calls these only
// for its own buttons.

export function openUrl(url: string): Promise<null> {
  return invoke<null>('plugin:opener|open_url', { url })
}

// Folders only: the host refuses to hand a file to its default program.
export function openPath(path: string): Promise<null> {
  return invoke<null>('plugin:opener|open_path', { path })
}
