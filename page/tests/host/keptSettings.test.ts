import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { takeKeptSettings } from '../../src/host/keptSettings'

const WORDS = 'The program was restarted: open the page from the address it printed.'

function answer(status: number, body: string): Response {
  return new Response(body, { status })
}

describe('the kept settings taken at the start', () => {
  beforeEach(() => {
    sessionStorage.clear()
    localStorage.clear()
    history.replaceState(null, '', '/#token=abc123')
  })
  afterEach(() => vi.unstubAllGlobals())

  it('asks with the token and makes the storage hold exactly the kept entries', async () => {
    localStorage.setItem('lrv.theme', 'dark')
    localStorage.setItem('lrv.stale', 'x')
    localStorage.setItem('other', 'stays')
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) =>
      answer(200, JSON.stringify({ ok: true, value: { 'lrv.theme': 'light', 'lrv.lang': 'ru' } })),
    )
    vi.stubGlobal('fetch', fetchMock)
    await expect(takeKeptSettings()).resolves.toBeNull()
    const [url, init] = fetchMock.mock.calls[0]
    expect(url).toBe('/page-settings/kept')
    expect(init.method).toBe('POST')
    expect((init.headers as Record<string, string>)['X-Lrv-Token']).toBe('abc123')
    expect(localStorage.getItem('lrv.theme')).toBe('light')
    expect(localStorage.getItem('lrv.lang')).toBe('ru')
    expect(localStorage.getItem('lrv.stale')).toBeNull()
    expect(localStorage.getItem('other')).toBe('stays')
  })

  it('answers the host words when the token is refused, and changes nothing', async () => {
    localStorage.setItem('lrv.theme', 'dark')
    vi.stubGlobal('fetch', async () => answer(403, WORDS))
    await expect(takeKeptSettings()).resolves.toBe(WORDS)
    sessionStorage.clear()
    history.replaceState(null, '', '/')
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => answer(403, WORDS))
    vi.stubGlobal('fetch', fetchMock)
    await expect(takeKeptSettings()).resolves.toBe(WORDS)
    expect(fetchMock.mock.calls[0][1].headers).toEqual({})
    expect(localStorage.getItem('lrv.theme')).toBe('dark')
  })

  it('brings nothing back from an answer of another shape or an unreachable host', async () => {
    localStorage.setItem('lrv.theme', 'dark')
    for (const reply of [
      async () => answer(200, JSON.stringify({ ok: true, value: null })),
      async () => answer(200, JSON.stringify({ ok: true, value: { 'lrv.theme': 1 } })),
      async () => answer(200, JSON.stringify({ ok: true, value: { other: 'x' } })),
      async () => answer(200, JSON.stringify({ ok: true, value: ['lrv.theme'] })),
      async () => answer(200, 'not json'),
      async () => answer(500, ''),
      async () => {
        throw new TypeError('Failed to fetch')
      },
    ]) {
      vi.stubGlobal('fetch', reply)
      await expect(takeKeptSettings()).resolves.toBeNull()
      expect(localStorage.getItem('lrv.theme')).toBe('dark')
    }
  })
})
