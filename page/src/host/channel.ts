import { invoke } from './invoke'

// plugin:channel|take {channel} -> the events the host queued on that channel so far; answers at once.
export function takeChannel<T>(channel: number): Promise<T[]> {
  return invoke<T[]>('plugin:channel|take', { channel })
}
