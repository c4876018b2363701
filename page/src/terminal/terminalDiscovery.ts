// The MetaTrader terminals found at start, kept for the views that pick a terminal.
import { shallowRef } from 'vue'
import { invoke } from '../host/invoke'

export interface TerminalInstance {
  platform: string
  data_dir: string
  install_dir: string | null
  terminal_exe: string | null
  broker_hint: string | null
  installed: boolean
  has_tester: boolean
}

export interface DiscoveryResult {
  instances: TerminalInstance[]
  common_files: string | null
}

export const discovery = shallowRef<DiscoveryResult | null>(null)

export async function discoverTerminals(): Promise<void> {
  discovery.value = await invoke<DiscoveryResult>('discover_mt5')
}
