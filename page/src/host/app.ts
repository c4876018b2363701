import { invoke } from './invoke'

export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version')
}
