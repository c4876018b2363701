import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

const invoke = vi.fn()
vi.mock('../../src/host/invoke', () => ({ invoke: (...args: unknown[]) => invoke(...args) }))

const opener = await import('../../src/host/opener')
const dialog = await import('../../src/host/dialog')
const { confirmDeletion } = await import('../../src/kit/confirmDeletion')
const fs = await import('../../src/host/fs')
const http = await import('../../src/host/http')
const processService = await import('../../src/host/process')
const credentials = await import('../../src/host/credentials')
const resources = await import('../../src/host/resources')

type Case = [() => Promise<unknown>, string, Record<string, unknown> | undefined]

describe('the host service wrappers', () => {
  beforeEach(() => {
    invoke.mockClear()
    invoke.mockImplementation(async () => null)
  })

  it('send each call with the fixed argument shape', async () => {
    invoke.mockResolvedValue(null)
    const docs = '/home/u/Documents/Lorvane Studio - Claude Code'
    const cases: Case[] = [
      [() => opener.openUrl('https://lorvane.studio/'), 'plugin:opener|open_url', { url: 'https://lorvane.studio/' }],
      [() => opener.openPath(docs), 'plugin:opener|open_path', { path: docs }],
      [() => fs.exists(`${docs}/a.json`), 'plugin:fs|exists', { path: `${docs}/a.json` }],
      [() => fs.mkdir(docs, { recursive: true }), 'plugin:fs|mkdir', { path: docs, options: { recursive: true } }],
      [() => fs.mkdir(docs), 'plugin:fs|mkdir', { path: docs, options: {} }],
      [() => fs.readTextFile(`${docs}/a.json`), 'plugin:fs|read_text_file', { path: `${docs}/a.json` }],
      [
        () => fs.readTextFileUpTo(`${docs}/a.json`, 1048576),
        'plugin:fs|read_text_file',
        { path: `${docs}/a.json`, options: { maxBytes: 1048576 } },
      ],
      [
        () => fs.writeTextFile(`${docs}/CLAUDE.md`, '# hi'),
        'plugin:fs|write_text_file',
        { path: `${docs}/CLAUDE.md`, data: '# hi' },
      ],
      [() => fs.remove(`${docs}/a.json`), 'plugin:fs|remove', { path: `${docs}/a.json`, options: {} }],
      [
        () => dialog.open({ multiple: true, filters: [{ name: 'Reports', extensions: ['html', 'htm'] }] }),
        'plugin:dialog|open',
        {
          options: { multiple: true, filters: [{ name: 'Reports', extensions: ['html', 'htm'] }] },
          okLabel: 'Choose',
          cancelLabel: 'Cancel',
        },
      ],
      [() => dialog.open(), 'plugin:dialog|open', { options: {}, okLabel: 'Choose', cancelLabel: 'Cancel' }],
      [
        () => dialog.save({ defaultPath: 'EURUSD.csv' }),
        'plugin:dialog|save',
        { options: { defaultPath: 'EURUSD.csv' }, okLabel: 'Save', cancelLabel: 'Cancel' },
      ],
      [() => dialog.message('Saved'), 'plugin:dialog|message', { message: 'Saved', okLabel: 'Close' }],
      [
        () => dialog.confirm('Delete?', { title: 'Lorvane Studio', kind: 'warning' }),
        'plugin:dialog|confirm',
        { message: 'Delete?', title: 'Lorvane Studio', kind: 'warning' },
      ],
      [() => http.fetchSend(4), 'plugin:http|fetch_send', { rid: 4 }],
      [() => http.fetchCancel(4), 'plugin:http|fetch_cancel', { rid: 4 }],
      [() => http.fetchCancelBody(5), 'plugin:http|fetch_cancel_body', { rid: 5 }],
      [() => resources.closeResource(5), 'plugin:resources|close', { rid: 5 }],
      [() => processService.restart(), 'plugin:process|restart', undefined],
      [() => credentials.readApiKey(), 'plugin:credentials|get', undefined],
      [() => credentials.storeApiKey('lrv_live_x'), 'plugin:credentials|set', { value: 'lrv_live_x' }],
      [() => credentials.removeApiKey(), 'plugin:credentials|delete', undefined],
    ]
    for (const [call, name, args] of cases) {
      invoke.mockClear()
      await call()
      expect(invoke).toHaveBeenCalledTimes(1)
      expect(invoke.mock.calls[0]).toEqual(args === undefined ? [name] : [name, args])
    }
  })

  it('pass the host error text through unchanged', async () => {
    invoke.mockRejectedValueOnce('forbidden path: /etc/passwd')
    await expect(fs.readTextFile('/etc/passwd')).rejects.toBe('forbidden path: /etc/passwd')
  })
})

describe('the HTTP wrapper', () => {
  beforeEach(() => {
    invoke.mockClear()
    invoke.mockImplementation(async () => null)
  })

  it('encodes bodies as base64 and back, bytes intact', () => {
    const bytes = new Uint8Array(70000)
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) % 256
    expect(http.fromBase64(http.toBase64(bytes))).toEqual(bytes)
    expect(http.toBase64(new TextEncoder().encode('{"a":"Ü"}'))).toBe('eyJhIjoiw5wifQ==')
    expect(http.toBase64(new Uint8Array())).toBe('')
  })

  it('runs fetch, send and read body for one request', async () => {
    invoke.mockImplementation(async (name: string) => {
      if (name === 'plugin:http|fetch') return { rid: 1 }
      if (name === 'plugin:http|fetch_send')
        return { status: 201, statusText: 'Created', headers: [['content-type', 'application/json']], rid: 2 }
      if (name === 'plugin:http|fetch_read_body') return { body: http.toBase64(new TextEncoder().encode('{"cloud_id":7}')) }
      throw `unexpected ${name}`
    })
    const r = await http.httpRequest({
      method: 'POST',
      url: 'https://cloud.lorvane.studio/api/studio/backtests',
      headers: { Authorization: 'Bearer k', 'Content-Type': 'application/json' },
      body: new TextEncoder().encode('{}'),
    })
    expect(r.status).toBe(201)
    expect(r.statusText).toBe('Created')
    expect(r.headers.get('Content-Type')).toBe('application/json')
    expect(new TextDecoder().decode(r.body)).toBe('{"cloud_id":7}')
    expect(invoke.mock.calls).toEqual([
      [
        'plugin:http|fetch',
        {
          method: 'POST',
          url: 'https://cloud.lorvane.studio/api/studio/backtests',
          headers: { Authorization: 'Bearer k', 'Content-Type': 'application/json' },
          body: 'e30=',
        },
      ],
      ['plugin:http|fetch_send', { rid: 1 }],
      ['plugin:http|fetch_read_body', { rid: 2 }],
    ])
  })

  it('sends no body key without a body and releases the body when reading fails', async () => {
    invoke.mockImplementation(async (name: string) => {
      if (name === 'plugin:http|fetch') return { rid: 1 }
      if (name === 'plugin:http|fetch_send') return { status: 200, statusText: 'OK', headers: [], rid: 2 }
      if (name === 'plugin:http|fetch_read_body') throw 'unknown response id: 2'
      return null
    })
    await expect(http.httpRequest({ method: 'GET', url: 'https://cloud.lorvane.studio/api/studio/auth/me' })).rejects.toBe(
      'unknown response id: 2',
    )
    expect(invoke.mock.calls[0]).toEqual([
      'plugin:http|fetch',
      { method: 'GET', url: 'https://cloud.lorvane.studio/api/studio/auth/me', headers: {} },
    ])
    expect(invoke.mock.calls.at(-1)).toEqual(['plugin:http|fetch_cancel_body', { rid: 2 }])
  })

  it('fails with the host text when the address is refused, sending nothing more', async () => {
    invoke.mockRejectedValueOnce('url not allowed on the configured scope: http://cloud.lorvane.studio/x')
    await expect(http.httpRequest({ method: 'GET', url: 'http://cloud.lorvane.studio/x' })).rejects.toBe(
      'url not allowed on the configured scope: http://cloud.lorvane.studio/x',
    )
    expect(invoke).toHaveBeenCalledTimes(1)
  })

  it('reads the cloud base address the host gave', () => {
    const g = globalThis as { __lrvCloudBase?: string }
    delete g.__lrvCloudBase
    expect(() => http.cloudBaseUrl()).toThrow()
    g.__lrvCloudBase = 'http://127.0.0.1:5000/api/studio'
    expect(http.cloudBaseUrl()).toBe('http://127.0.0.1:5000/api/studio')
    delete g.__lrvCloudBase
  })
})

describe('the dialog wrapper in serve mode', () => {
  const g = globalThis as { __lrvDialogs?: unknown }
  afterEach(() => delete g.__lrvDialogs)

  it('goes to the in-page stand-in when the host installed one', async () => {
    const standIn = {
      open: vi.fn(async () => '/home/u/Documents/a.html'),
      save: vi.fn(async () => null),
      message: vi.fn(async () => null),
      confirm: vi.fn(async () => false),
    }
    g.__lrvDialogs = standIn
    await expect(dialog.open({ directory: true })).resolves.toBe('/home/u/Documents/a.html')
    await expect(dialog.save()).resolves.toBeNull()
    await expect(dialog.confirm('Delete?')).resolves.toBe(false)
    await dialog.message('Done', { kind: 'info' })
    // the stand-in's buttons take the page's words
    expect(standIn.open).toHaveBeenCalledWith({ options: { directory: true }, okLabel: 'Choose', cancelLabel: 'Cancel' })
    expect(standIn.save).toHaveBeenCalledWith({ options: {}, okLabel: 'Save', cancelLabel: 'Cancel' })
    expect(standIn.confirm).toHaveBeenCalledWith({ message: 'Delete?' })
    expect(standIn.message).toHaveBeenCalledWith({ message: 'Done', kind: 'info', okLabel: 'Close' })
    await confirmDeletion('Delete 2 backtest(s)?')
    expect(standIn.confirm).toHaveBeenLastCalledWith({ message: 'Delete 2 backtest(s)?', okLabel: 'Delete', cancelLabel: 'Cancel' })
    expect(invoke).not.toHaveBeenCalled()
  })

  it('sends the native dialog the page\'s words, as the stand-in gets them', async () => {
    delete g.__lrvDialogs
    await confirmDeletion('Delete?')
    expect(invoke).toHaveBeenLastCalledWith('plugin:dialog|confirm', { message: 'Delete?', okLabel: 'Delete', cancelLabel: 'Cancel' })
  })
})
