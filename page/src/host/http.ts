import { invoke } from './invoke'

// The host's HTTP service. The grants admit https addresses on the cloud
// service's host and its subdomains only (plain http on loopback when the
// host is configured so for tests); anything else fails with
// "url not allowed on the configured scope: " and the address.
//
// Wire protocol, one call at a time:
//   plugin:http|fetch {method, url, headers: {name: value}, body?: base64, maxBody?: bytes} -> {rid}
//     checks the address and keeps the request; nothing is sent yet. maxBody bounds the
//     answer's body, which the host holds whole: a larger one fails the send with "answer too large".
//   plugin:http|fetch_send {rid} -> {status, statusText, headers: [[name, value]], rid}
//     sends it, follows redirects (each checked again; Authorization is dropped
//     when the address leaves the first origin) and reads the whole answer;
//     the answer's rid names its body.
//   plugin:http|fetch_read_body {rid} -> {body: base64}, and the body is released.
//   plugin:http|fetch_cancel {rid}, plugin:http|fetch_cancel_body {rid} -> null:
//     release a request not yet sent or a body not yet read.

export interface HttpRequest {
  method: string
  url: string
  headers?: Record<string, string>
  body?: Uint8Array
  // the largest answer body the caller takes, in bytes
  maxBody?: number
}

export interface HttpHead {
  status: number
  statusText: string
  headers: [string, string][]
  rid: number
}

export interface HttpResponse {
  status: number
  statusText: string
  headers: Headers
  body: Uint8Array
}

export function toBase64(bytes: Uint8Array): string {
  let text = ''
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(text)
}

export function fromBase64(text: string): Uint8Array {
  const raw = atob(text)
  const bytes = new Uint8Array(raw.length)
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i)
  return bytes
}

export async function fetchOpen(request: HttpRequest): Promise<number> {
  const args: Record<string, unknown> = { method: request.method, url: request.url, headers: request.headers ?? {} }
  if (request.body !== undefined) args.body = toBase64(request.body)
  if (request.maxBody !== undefined) args.maxBody = request.maxBody
  const { rid } = await invoke<{ rid: number }>('plugin:http|fetch', args)
  return rid
}

export function fetchSend(rid: number): Promise<HttpHead> {
  return invoke<HttpHead>('plugin:http|fetch_send', { rid })
}

export async function fetchReadBody(rid: number): Promise<Uint8Array> {
  const { body } = await invoke<{ body: string }>('plugin:http|fetch_read_body', { rid })
  return fromBase64(body)
}

export function fetchCancel(rid: number): Promise<null> {
  return invoke<null>('plugin:http|fetch_cancel', { rid })
}

export function fetchCancelBody(rid: number): Promise<null> {
  return invoke<null>('plugin:http|fetch_cancel_body', { rid })
}

// One whole request: fetch, send, read the body (releasing it when reading fails).
// Fails with the host's text when the address is refused or the request cannot go out.
export async function httpRequest(request: HttpRequest): Promise<HttpResponse> {
  const head = await fetchSend(await fetchOpen(request))
  let body: Uint8Array
  try {
    body = await fetchReadBody(head.rid)
  } catch (e) {
    await fetchCancelBody(head.rid).catch(() => null)
    throw e
  }
  return { status: head.status, statusText: head.statusText, headers: new Headers(head.headers), body }
}

// The cloud service's base address (by default ending in "/api/studio"), as the host was
// configured; the host's init script provides it.
export function cloudBaseUrl(): string {
  const base = (globalThis as { __lrvCloudBase?: string }).__lrvCloudBase
  if (typeof base !== 'string') throw 'the host gave no cloud address'
  return base
}
