import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke, serveToken } from '../../src/host/invoke'

describe('invoke over serve mode', () => {
  beforeEach(() => {
    sessionStorage.clear()
    history.replaceState(null, '', '/#token=abc123')
  })
  afterEach(() => vi.unstubAllGlobals())

  it('takes the token from the fragment once and clears it', () => {
    expect(serveToken()).toBe('abc123')
    expect(location.hash).toBe('')
    expect(serveToken()).toBe('abc123')
  })

  it('posts the encoded name with the token and answers the value', async () => {
    const fetchMock = vi.fn(async () => new Response(JSON.stringify({ ok: true, value: '0.2.6' })))
    vi.stubGlobal('fetch', fetchMock)
    await expect(invoke('plugin:app|version')).resolves.toBe('0.2.6')
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit]
    expect(url).toBe('/ipc/plugin%3Aapp%7Cversion')
    expect((init.headers as Record<string, string>)['X-Lrv-Token']).toBe('abc123')
    expect(init.body).toBe('{}')
  })

  it('fails with the host error text as a plain string', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ ok: false, error: 'Command nope not found' })))
    await expect(invoke('nope')).rejects.toBe('Command nope not found')
  })
})

describe('invoke over the window bridge', () => {
  afterEach(() => {
    delete (globalThis as Record<string, unknown>).webkit
  })

  it('posts one JSON message and reads the JSON reply', async () => {
    const postMessage = vi.fn(async (_m: string) => JSON.stringify({ ok: true, value: [1, 2] }))
    ;(globalThis as Record<string, unknown>).webkit = { messageHandlers: { lrv: { postMessage } } }
    await expect(invoke('duka_list_jobs', { a: 1 })).resolves.toEqual([1, 2])
    expect(JSON.parse(postMessage.mock.calls[0][0])).toEqual({ name: 'duka_list_jobs', args: { a: 1 } })
  })
})
