// The cloud client's transport over Node's own HTTP client, for the tests against the loopback cloud.
import { request, type IncomingMessage } from 'node:http'
import type { CloudHttpAnswer, CloudTransport } from '../../src/cloud/cloudTransport'

function answerOf(res: IncomingMessage): CloudHttpAnswer {
  const chunks: Buffer[] = []
  const body = new Promise<Uint8Array>((resolve, reject) => {
    res.on('data', (c: Buffer) => chunks.push(c))
    res.on('end', () => resolve(new Uint8Array(Buffer.concat(chunks))))
    res.on('error', (e) => reject(e.message))
    res.on('aborted', () => reject('the answer was cut off'))
  })
  body.catch(() => undefined)
  const length = res.headers['content-length']
  return {
    status: res.statusCode ?? 0,
    length: length === undefined ? null : Number(length),
    read: () => body,
    async discard() {
      res.destroy()
    },
  }
}

export function nodeTransport(baseUrl: () => string): CloudTransport {
  return {
    baseUrl,
    send(r) {
      return new Promise((resolve, reject) => {
        const req = request(r.url, { method: r.method, headers: r.headers }, (res) => resolve(answerOf(res)))
        req.on('error', (e) => reject(e.message))
        if (r.body) req.write(r.body)
        req.end()
      })
    },
  }
}
