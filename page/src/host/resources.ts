import { invoke } from './invoke'

// Releases what the host keeps under a resource id (an HTTP request or answer body).
export function closeResource(rid: number): Promise<null> {
  return invoke<null>('plugin:resources|close', { rid })
}
