// How the cloud client reaches the service: the host's HTTP service in the page, a plain HTTP
// client in the tests.
import { cloudBaseUrl, fetchCancelBody, fetchOpen, fetchReadBody, fetchSend } from '../host/http'

export interface CloudHttpRequest {
  method: string
  url: string
  headers: Record<string, string>
  body?: Uint8Array
  // the largest answer body taken, in bytes; a larger one fails as "answer too large"
  maxBody: number
}

export interface CloudHttpAnswer {
  status: number
  // the length the answer announced, when it did
  length: number | null
  read(): Promise<Uint8Array>
  // lets go of a body that will not be read
  discard(): Promise<void>
}

export interface CloudTransport {
  // the service's base address, ending in the base path; fails when none is configured
  baseUrl(): string
  // fails with the failure's own text when the request cannot go out or no answer comes
  send(request: CloudHttpRequest): Promise<CloudHttpAnswer>
}

function announcedLength(headers: [string, string][]): number | null {
  const value = headers.find(([name]) => name.toLowerCase() === 'content-length')?.[1]
  return value !== undefined && /^\d+$/.test(value.trim()) ? Number(value.trim()) : null
}

export const hostTransport: CloudTransport = {
  baseUrl: cloudBaseUrl,
  async send(request) {
    const head = await fetchSend(await fetchOpen(request))
    return {
      status: head.status,
      length: announcedLength(head.headers),
      async read() {
        try {
          return await fetchReadBody(head.rid)
        } catch (e) {
          await fetchCancelBody(head.rid).catch(() => null)
          throw e
        }
      },
      async discard() {
        await fetchCancelBody(head.rid)
      },
    }
  },
}
