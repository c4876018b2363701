import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { answer, newFakeUpdater, update027, type FakeUpdater } from './fakeUpdater'

const host = vi.hoisted(() => ({ fake: null as unknown as FakeUpdater }))

vi.mock('../../src/host/invoke', () => ({
  invoke: vi.fn((name: string, args: Record<string, unknown> = {}) => answer(host.fake, name, args)),
}))

type Store = typeof import('../../src/updates/updateStore')

// A fresh store, as the page has after loading.
async function loadStore(): Promise<Store> {
  vi.resetModules()
  return import('../../src/updates/updateStore')
}

const names = () => host.fake.calls.map((c) => c.name)
const count = (name: string) => names().filter((n) => n === name).length

beforeEach(() => {
  host.fake = newFakeUpdater()
  localStorage.clear()
})

afterEach(() => localStorage.clear())

describe('automatic updates flag', () => {
  it.each([
    [null, true],
    ['1', true],
    ['0', false],
    ['true', false],
    ['', false],
  ])('"lrv.updates.auto" = %s reads as %s', async (stored, on) => {
    if (stored !== null) localStorage.setItem('lrv.updates.auto', stored)
    const store = await loadStore()
    expect(store.autoUpdate.value).toBe(on)
    expect(localStorage.getItem('lrv.updates.auto')).toBe(stored)
  })

  it('stores "1" or "0" when set', async () => {
    const store = await loadStore()
    store.setAutoUpdate(false)
    expect(localStorage.getItem('lrv.updates.auto')).toBe('0')
    store.setAutoUpdate(true)
    expect(localStorage.getItem('lrv.updates.auto')).toBe('1')
  })
})

describe('checkForUpdate', () => {
  it('offers a found update with its notes', async () => {
    host.fake.check = async () => update027
    const store = await loadStore()
    expect(await store.checkForUpdate()).toBe(true)
    expect(store.updateState.value).toBe('available')
    expect(store.availableUpdate.value).toEqual({ version: '0.2.7', notes: 'Faster imports.' })
    expect(store.updateUpToDate.value).toBe(false)
  })

  it('says up to date when there is none, and forgets an earlier find', async () => {
    host.fake.check = async () => update027
    const store = await loadStore()
    await store.checkForUpdate()
    host.fake.check = async () => null
    expect(await store.checkForUpdate()).toBe(false)
    expect(store.updateState.value).toBe('idle')
    expect(store.updateUpToDate.value).toBe(true)
    expect(store.availableUpdate.value).toBeNull()
    await store.installUpdate()
    expect(count('plugin:updater|download_and_install')).toBe(0)
  })

  it('keeps a failure in the error state and the earlier find with it', async () => {
    host.fake.check = async () => update027
    const store = await loadStore()
    await store.checkForUpdate()
    host.fake.check = async () => {
      throw 'the update check answered HTTP 500'
    }
    expect(await store.checkForUpdate()).toBe(false)
    expect(store.updateState.value).toBe('error')
    expect(store.updateError.value).toBe('the update check answered HTTP 500')
    expect(store.availableUpdate.value).toEqual({ version: '0.2.7', notes: 'Faster imports.' })
    expect(store.updateUpToDate.value).toBe(false)
  })

  it('runs one check at a time', async () => {
    let release!: (u: null) => void
    host.fake.check = () => new Promise((r) => (release = r))
    const store = await loadStore()
    const first = store.checkForUpdate()
    expect(store.updateState.value).toBe('checking')
    expect(await store.checkForUpdate()).toBe(false)
    release(null)
    await first
    expect(count('plugin:updater|check')).toBe(1)
  })

  it('reads an update without version or notes as empty', async () => {
    host.fake.check = async () => ({ rid: 1, currentVersion: '0.2.6' }) as never
    const store = await loadStore()
    await store.checkForUpdate()
    expect(store.availableUpdate.value).toEqual({ version: '', notes: null })
  })
})

describe('installUpdate', () => {
  async function offered(): Promise<Store> {
    host.fake.check = async () => update027
    const store = await loadStore()
    await store.checkForUpdate()
    return store
  }

  it('shows the progress the host queues, then "ready"', async () => {
    const store = await offered()
    const done = store.installUpdate()
    expect(store.updateState.value).toBe('downloading')
    expect(store.updateProgress.value).toBeNull()
    await vi.waitFor(() => expect(host.fake.install).not.toBeNull())
    const args = host.fake.calls.find((c) => c.name === 'plugin:updater|download_and_install')!.args
    expect(args.rid).toBe(5)
    expect(Number.isInteger(args.channel)).toBe(true)
    host.fake.queued.push({ event: 'Started', contentLength: 200 }, { event: 'Progress', chunkLength: 50 })
    await vi.waitFor(() => expect(store.updateProgress.value).toBe(25))
    host.fake.queued.push({ event: 'Progress', chunkLength: 100 })
    await vi.waitFor(() => expect(store.updateProgress.value).toBe(75))
    const takes = host.fake.calls.filter((c) => c.name === 'plugin:channel|take')
    expect(takes.every((c) => c.args.channel === args.channel)).toBe(true)
    // The last events come after the call; they are collected all the same.
    host.fake.queued.push({ event: 'Progress', chunkLength: 50 }, { event: 'Finished' })
    host.fake.install!.resolve(null)
    await done
    expect(store.updateState.value).toBe('ready')
    expect(store.updateProgress.value).toBe(100)
    expect(host.fake.mostTakesInFlight).toBe(1)
  })

  it('ends a failed install in the error state with its message', async () => {
    const store = await offered()
    const done = store.installUpdate()
    await vi.waitFor(() => expect(host.fake.install).not.toBeNull())
    host.fake.install!.reject("the update's signature does not match the downloaded file")
    await done
    expect(store.updateState.value).toBe('error')
    expect(store.updateError.value).toBe("the update's signature does not match the downloaded file")
  })

  it('refuses a second install while one runs, and an install while a check runs', async () => {
    const store = await offered()
    const done = store.installUpdate()
    await store.installUpdate()
    expect(await store.checkForUpdate()).toBe(false)
    await vi.waitFor(() => expect(host.fake.install).not.toBeNull())
    host.fake.install!.resolve(null)
    await done
    expect(count('plugin:updater|download_and_install')).toBe(1)
    expect(count('plugin:updater|check')).toBe(1)

    const again = await offered()
    let release!: (u: typeof update027) => void
    host.fake.check = () => new Promise((r) => (release = r))
    const checking = again.checkForUpdate()
    await again.installUpdate()
    expect(again.updateState.value).toBe('checking')
    release(update027)
    await checking
    expect(count('plugin:updater|download_and_install')).toBe(1)
  })

  it('changes nothing on a check once the update is installed', async () => {
    const store = await offered()
    const done = store.installUpdate()
    await vi.waitFor(() => expect(host.fake.install).not.toBeNull())
    host.fake.install!.resolve(null)
    await done
    expect(await store.checkForUpdate()).toBe(false)
    expect(store.updateState.value).toBe('ready')
    expect(store.availableUpdate.value).toEqual({ version: '0.2.7', notes: 'Faster imports.' })
    expect(count('plugin:updater|check')).toBe(1)
  })
})

describe('autoUpdateOnStart and restartApp', () => {
  it('checks and installs when on, without restarting', async () => {
    host.fake.check = async () => update027
    const store = await loadStore()
    const started = store.autoUpdateOnStart()
    await vi.waitFor(() => expect(host.fake.install).not.toBeNull())
    host.fake.install!.resolve(null)
    await started
    expect(store.updateState.value).toBe('ready')
    expect(count('plugin:process|restart')).toBe(0)
  })

  it('asks nothing when off, and installs nothing when there is no update', async () => {
    localStorage.setItem('lrv.updates.auto', '0')
    const off = await loadStore()
    await off.autoUpdateOnStart()
    expect(names()).toEqual([])
    localStorage.clear()
    const on = await loadStore()
    await on.autoUpdateOnStart()
    expect(names()).toEqual(['plugin:updater|check'])
  })

  it('keeps a failed restart in the error text', async () => {
    host.fake.restartError = 'cannot restart: No such file or directory'
    const store = await loadStore()
    await store.restartApp()
    expect(names()).toEqual(['plugin:process|restart'])
    expect(store.updateError.value).toBe('cannot restart: No such file or directory')
  })
})
