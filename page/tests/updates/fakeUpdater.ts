// A stand-in for the host's updater, channel and process services behind invoke().
import { deferred, type Deferred } from '../lists/deferred'
import type { FoundUpdate, UpdateEvent } from '../../src/host/updater'

export interface FakeUpdater {
  calls: Array<{ name: string; args: Record<string, unknown> }>
  check: () => Promise<FoundUpdate | null>
  install: Deferred<null> | null // the download_and_install call in flight
  queued: UpdateEvent[] // events the next take hands over
  takesInFlight: number
  mostTakesInFlight: number
  restartError: string | null
}

export function newFakeUpdater(): FakeUpdater {
  return {
    calls: [],
    check: async () => null,
    install: null,
    queued: [],
    takesInFlight: 0,
    mostTakesInFlight: 0,
    restartError: null,
  }
}

export const update027: FoundUpdate = {
  rid: 5,
  version: '0.2.7',
  currentVersion: '0.2.6',
  notes: 'Faster imports.',
  date: '2025-05-01T10:00:00Z',
}

export async function answer(fake: FakeUpdater, name: string, args: Record<string, unknown>): Promise<unknown> {
  fake.calls.push({ name, args })
  switch (name) {
    case 'plugin:updater|check':
      return fake.check()
    case 'plugin:updater|download_and_install':
      fake.install = deferred<null>()
      return fake.install.promise
    case 'plugin:channel|take': {
      fake.takesInFlight += 1
      fake.mostTakesInFlight = Math.max(fake.mostTakesInFlight, fake.takesInFlight)
      await Promise.resolve()
      fake.takesInFlight -= 1
      return fake.queued.splice(0)
    }
    case 'plugin:process|restart':
      if (fake.restartError) throw fake.restartError
      return new Promise(() => undefined)
    case 'plugin:app|version':
      return '0.2.6'
    default:
      throw `Command ${name} not found`
  }
}
