import { beforeEach, describe, expect, it, vi } from 'vitest'

const calls: [string, Record<string, unknown>][] = []
const answers: Record<string, (args: Record<string, unknown>) => unknown> = {}
vi.mock('../../src/host/invoke', () => ({
  invoke: async (name: string, args: Record<string, unknown> = {}) => {
    calls.push([name, args])
    const answer = answers[name]
    if (!answer) throw `Command ${name} not found`
    return answer(args)
  },
}))

const { hostTransport } = await import('../../src/cloud/cloudTransport')
const { createCloudRequest } = await import('../../src/cloud/cloudRequest')
const { MAX_ANSWER_BYTES } = await import('../../src/cloud/cloudTexts')

const base = globalThis as { __lrvCloudBase?: string }

function answerWith(headers: [string, string][], body: string) {
  answers['plugin:http|fetch'] = () => ({ rid: 3 })
  answers['plugin:http|fetch_send'] = () => ({ status: 200, statusText: 'OK', headers, rid: 4 })
  answers['plugin:http|fetch_read_body'] = () => ({ body: btoa(body) })
  answers['plugin:http|fetch_cancel_body'] = () => null
}

beforeEach(() => {
  calls.length = 0
  for (const k of Object.keys(answers)) delete answers[k]
  base.__lrvCloudBase = 'https://cloud.lorvane.studio/api/studio'
})

describe('the host transport', () => {
  it('sends through the host HTTP service with the body in base64 and reads the answer', async () => {
    answerWith([['content-length', '2']], '{}')
    const request = createCloudRequest(hostTransport, async () => 'k').cloudRequest
    expect(await request('/portfolios', { method: 'POST', body: { a: 'é' } })).toEqual({})
    expect(calls).toEqual([
      [
        'plugin:http|fetch',
        {
          method: 'POST',
          url: 'https://cloud.lorvane.studio/api/studio/portfolios',
          headers: { Authorization: 'Bearer k', Accept: 'application/json', 'Content-Type': 'application/json' },
          body: Buffer.from('{"a":"é"}').toString('base64'),
          maxBody: MAX_ANSWER_BYTES,
        },
      ],
      ['plugin:http|fetch_send', { rid: 3 }],
      ['plugin:http|fetch_read_body', { rid: 4 }],
    ])
  })

  it('lets go of a body announced above 256 MiB without reading it', async () => {
    answerWith([['Content-Length', String(MAX_ANSWER_BYTES + 1)]], '')
    const e = await createCloudRequest(hostTransport, async () => 'k').cloudRequest('/backtests').catch((x: unknown) => x)
    expect(e).toMatchObject({ kind: 'network', message: 'answer too large' })
    expect(calls.map(([name]) => name)).toEqual(['plugin:http|fetch', 'plugin:http|fetch_send', 'plugin:http|fetch_cancel_body'])
  })

  it('has the host hold no answer beyond 64 MiB, and fails as network when the host refuses one', async () => {
    answerWith([], '')
    answers['plugin:http|fetch_send'] = () => {
      throw 'answer too large'
    }
    const e = await createCloudRequest(hostTransport, async () => 'k').cloudRequest('/backtests').catch((x: unknown) => x)
    expect(e).toMatchObject({ kind: 'network', message: 'answer too large' })
    expect(calls[0]).toEqual(['plugin:http|fetch', expect.objectContaining({ maxBody: 64 * 1024 * 1024 })])
    expect(calls.map(([name]) => name)).toEqual(['plugin:http|fetch', 'plugin:http|fetch_send'])
  })

  it('fails as network with the host text when the address is refused or no address is given', async () => {
    answers['plugin:http|fetch'] = (args) => {
      throw `url not allowed on the configured scope: ${String(args.url)}`
    }
    const request = createCloudRequest(hostTransport, async () => 'k').cloudRequest
    await expect(request('/auth/me')).rejects.toMatchObject({
      kind: 'network',
      message: 'url not allowed on the configured scope: https://cloud.lorvane.studio/api/studio/auth/me',
    })
    delete base.__lrvCloudBase
    await expect(request('/auth/me')).rejects.toMatchObject({ kind: 'network', message: 'the host gave no cloud address' })
  })
})
