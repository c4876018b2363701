import { invoke } from './invoke'

// The host's updater service:
//   plugin:updater|check {} -> null (no newer version), or the update found;
//   plugin:updater|download_and_install {rid, channel} -> null once the package is downloaded,
//     its signature verified and the program file replaced; the progress events go to the
//     channel, collected with takeChannel (./channel).

export interface FoundUpdate {
  rid: number
  version: string
  currentVersion: string
  notes: string | null
  date: string | null
}

export type UpdateEvent =
  | { event: 'Started'; contentLength: number | null }
  | { event: 'Progress'; chunkLength: number }
  | { event: 'Finished' }

export function checkUpdate(): Promise<FoundUpdate | null> {
  return invoke<FoundUpdate | null>('plugin:updater|check')
}

export function downloadAndInstall(rid: number, channel: number): Promise<null> {
  return invoke<null>('plugin:updater|download_and_install', { rid, channel })
}
