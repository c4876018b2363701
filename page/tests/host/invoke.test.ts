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

  it('keeps one connection free: ordinary calls beyond five wait, calls answered at once go ahead', async () => {
    const pending: Array<(r: Response) => void> = []
    const names: string[] = []
    vi.stubGlobal('fetch', (url: string) => {
      names.push(decodeURIComponent(url.slice('/ipc/'.length)))
      return new Promise<Response>((resolve) => pending.push(resolve))
    })
    const ordinary = [1, 2, 3, 4, 5, 6].map((n) => invoke('duka_progress', { n }))
    await new Promise((r) => setTimeout(r, 0))
    expect(names).toEqual(Array(5).fill('duka_progress'))
    const cancels = ['cancel_recon', 'duka_cancel', 'duka_cancel_all', 'plugin:channel|take'].map((n) => invoke(n))
    await new Promise((r) => setTimeout(r, 0))
    expect(names.slice(5)).toEqual(['cancel_recon', 'duka_cancel', 'duka_cancel_all', 'plugin:channel|take'])
    for (const answer of pending.splice(5)) answer(new Response(JSON.stringify({ ok: true, value: null })))
    await Promise.all(cancels)
    // The sixth ordinary call goes once one of the five has its answer.
    pending.shift()!(new Response(JSON.stringify({ ok: true, value: 1 })))
    await expect(ordinary[0]).resolves.toBe(1)
    await new Promise((r) => setTimeout(r, 0))
    expect(names.length).toBe(10)
    for (const answer of pending.splice(0)) answer(new Response(JSON.stringify({ ok: true, value: 2 })))
    await expect(Promise.all(ordinary.slice(1))).resolves.toEqual([2, 2, 2, 2, 2])
  })

  it('fails a refused call with its status and the host words', async () => {
    const words = 'The program was restarted: open the page from the address it printed.'
    vi.stubGlobal('fetch', async () => new Response(words, { status: 403 }))
    await expect(invoke('plugin:sql|load')).rejects.toBe(`the host refused the call (403): ${words}`)
    vi.stubGlobal('fetch', async () => new Response('', { status: 404 }))
    await expect(invoke('plugin:sql|load')).rejects.toBe('the host refused the call (404)')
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
