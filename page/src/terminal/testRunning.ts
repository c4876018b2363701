// Whether a terminal that runs is busy with a test of this program (this page, another instance,
// or one before a restart): the core keeps each test's run for its data folder until it is over.
// Such a terminal is shown as running that test, and no control there closes it.
import { invoke } from '../host/invoke'
import type { BacktestLaunch } from './testerRecords'

export async function testRunsIn(dataDir: string): Promise<boolean> {
  try {
    return (await invoke<BacktestLaunch | null>('recorded_backtest', { dataDir })) !== null
  } catch {
    return false
  }
}
