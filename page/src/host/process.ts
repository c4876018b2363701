import { invoke } from './invoke'

// Starts the program anew; the call never answers unless the restart fails.
export function restart(): Promise<never> {
  return invoke<never>('plugin:process|restart')
}
