import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { startLoopbackCloud, type HookBehaviour, type LoopbackCloud } from '../../e2e/loopbackCloud.mjs'
import { CloudError } from '../../src/cloud/cloudError'
import { createCloudRequest } from '../../src/cloud/cloudRequest'
import { MAX_ANSWER_BYTES } from '../../src/cloud/cloudTexts'
import type { CloudHttpRequest, CloudTransport } from '../../src/cloud/cloudTransport'
import { nodeTransport } from './nodeTransport'

let server: LoopbackCloud

beforeAll(async () => {
  server = await startLoopbackCloud({ accounts: { k1: { user: { email: 'a@example.com' } } } })
})
afterAll(() => server.close())
beforeEach(() => {
  server.clearHooks()
  server.log.length = 0
})

function requestWith(key = 'k1', base = () => server.baseUrl) {
  return createCloudRequest(nodeTransport(base), async () => key).cloudRequest
}

async function failure(p: Promise<unknown>): Promise<CloudError> {
  const e = await p.then(
    () => null,
    (err: unknown) => err,
  )
  expect(e).toBeInstanceOf(CloudError)
  return e as CloudError
}

describe('cloudRequest', () => {
  it('sends the method, the key, JSON headers and the body as UTF-8 JSON', async () => {
    const upload = { name: 'Grid · €', n: 1.5 }
    expect(await requestWith()('/backtests', { method: 'POST', body: { ...upload, content_hash: 'h' } })).toEqual({
      cloud_id: 101,
      duplicate: false,
    })
    const [r] = server.log
    expect(r.method).toBe('POST')
    expect(r.path).toBe('/api/studio/backtests')
    expect(r.headers.authorization).toBe('Bearer k1')
    expect(r.headers.accept).toBe('application/json')
    expect(r.headers['content-type']).toBe('application/json')
    expect(r.body).toBe('{"name":"Grid · €","n":1.5,"content_hash":"h"}')
  })

  it('sends no content type without a body, and "Bearer " alone without a key', async () => {
    const seen: CloudHttpRequest[] = []
    const transport: CloudTransport = {
      baseUrl: () => 'https://cloud.example/api/studio',
      async send(r) {
        seen.push(r)
        return { status: 200, length: null, read: async () => new TextEncoder().encode('{}'), discard: async () => {} }
      },
    }
    await createCloudRequest(transport, async () => '').cloudRequest('/auth/me')
    expect(seen).toEqual([
      {
        method: 'GET',
        url: 'https://cloud.example/api/studio/auth/me',
        headers: { Authorization: 'Bearer ', Accept: 'application/json' },
        body: undefined,
        maxBody: MAX_ANSWER_BYTES,
      },
    ])
  })

  it.each<[string, HookBehaviour, { kind: string; status?: number; message: string | RegExp }]>([
    ['500 with a text body', { status: 500, body: 'oops, not JSON' }, { kind: 'server', status: 500, message: 'HTTP 500' }],
    ['500 with an error field', { status: 500, body: { error: 'boom', message: 'm' } }, { kind: 'server', status: 500, message: 'boom' }],
    ['503 with a message', { status: 503, body: { message: 'Down for maintenance' } }, { kind: 'server', status: 503, message: 'Down for maintenance' }],
    ['an error field that is no text', { status: 500, body: { error: { code: 7 }, message: 'fallback' } }, { kind: 'server', status: 500, message: 'fallback' }],
    ['neither field a text', { status: 502, body: { error: 12, message: null } }, { kind: 'server', status: 502, message: 'HTTP 502' }],
    ['an empty error text', { status: 500, body: { error: '' } }, { kind: 'server', status: 500, message: 'HTTP 500' }],
    ['409', { status: 409, body: { error: 'Already there' } }, { kind: 'conflict', status: 409, message: 'Already there' }],
    ['401 with an empty body', { status: 401, body: '' }, { kind: 'unauthorized', status: 401, message: 'HTTP 401' }],
    ['404 with a JSON list', { status: 404, body: ['x'] }, { kind: 'server', status: 404, message: 'HTTP 404' }],
    ['200 with an empty body', { status: 200, body: '' }, { kind: 'server', status: 200, message: /^Invalid JSON response: ./ }],
    ['201 with a text body', { status: 201, body: 'created' }, { kind: 'server', status: 201, message: /^Invalid JSON response: ./ }],
    ['a dropped connection', { drop: true }, { kind: 'network', message: /./ }],
    ['500 with an error longer than a line', { status: 500, body: { error: 'x'.repeat(1025), message: 'm' } }, { kind: 'server', status: 500, message: 'HTTP 500' }],
    ['500 with an error of a line', { status: 500, body: { error: 'x'.repeat(1024) } }, { kind: 'server', status: 500, message: 'x'.repeat(1024) }],
    [
      '200 with a text longer than any field holds',
      { status: 200, body: { items: [{ cloud_id: 1, notes: 'n'.repeat(64 * 1024 + 1) }] } },
      { kind: 'server', status: 200, message: 'Invalid response: items.0.notes is longer than 65536 characters' },
    ],
    [
      'an answer announcing more than 64 MiB',
      { status: 200, headers: { 'Content-Length': String(MAX_ANSWER_BYTES + 1) }, dropBody: true },
      { kind: 'network', message: 'answer too large' },
    ],
  ])('%s fails as its kind', async (_name, hook, expected) => {
    server.hook('GET', '/backtests', hook)
    const e = await failure(requestWith()('/backtests'))
    expect(e.kind).toBe(expected.kind)
    expect(e.status).toBe(expected.status)
    if (typeof expected.message === 'string') expect(e.message).toBe(expected.message)
    else expect(e.message).toMatch(expected.message)
  })

  it('fails as network, without a status, when nothing listens or no address is configured', async () => {
    const closed = await failure(requestWith('k1', () => 'http://127.0.0.1:9/api/studio')('/auth/me'))
    expect([closed.kind, closed.status]).toEqual(['network', undefined])
    expect(closed.message).toMatch(/ECONNREFUSED/)
    const none = await failure(
      requestWith('k1', () => {
        throw 'the host gave no cloud address'
      })('/auth/me'),
    )
    expect([none.kind, none.message]).toEqual(['network', 'the host gave no cloud address'])
  })

  it('fails as network when a body without a stated length is too large', async () => {
    const huge = { length: MAX_ANSWER_BYTES + 1 } as Uint8Array
    const transport: CloudTransport = {
      baseUrl: () => 'https://cloud.example/api/studio',
      send: async () => ({ status: 200, length: null, read: async () => huge, discard: async () => {} }),
    }
    const e = await failure(createCloudRequest(transport, async () => 'k').cloudRequest('/backtests'))
    expect([e.kind, e.message]).toEqual(['network', 'answer too large'])
  })

  it('bounds an answer to 64 MiB, and refuses one nested deeper than 256 levels with one line', async () => {
    expect(MAX_ANSWER_BYTES).toBe(64 * 1024 * 1024)
    const nested = (depth: number) => '['.repeat(depth) + ']'.repeat(depth)
    server.hook('GET', '/releases', { status: 200, body: nested(200_000) })
    const e = await failure(requestWith()('/releases'))
    expect([e.kind, e.message]).toEqual(['server', `Invalid response: ${'0.'.repeat(255)}0 is nested more than 256 levels deep`])
    server.hook('GET', '/releases', { status: 200, body: nested(256) })
    expect(Array.isArray(await requestWith()('/releases'))).toBe(true)
  })

  it('answers any JSON value of a 2xx answer', async () => {
    server.hook('GET', '/releases', { status: 200, body: { items: [{ version: '0.2.6', pub_date: '2024-05-01T00:00:00Z' }] } })
    expect(await requestWith()('/releases')).toEqual({ items: [{ version: '0.2.6', pub_date: '2024-05-01T00:00:00Z' }] })
  })
})
