// One authenticated JSON request to the cloud service, every failure turned into a CloudError.
import { errorText } from '../kit/errorText'
import { CloudError, kindOfStatus } from './cloudError'
import { MAX_ANSWER_BYTES, overlongText, TEXT_BOUNDS } from './cloudTexts'
import type { CloudTransport } from './cloudTransport'

export interface CloudRequestOptions {
  method?: string
  // any JSON value; absent means no body
  body?: unknown
}

export interface CloudAnswer {
  status: number
  value: unknown
}

// Only a non-empty text "error", else "message", of an error answer is the service's own word,
// and only while it is an error line's size.
function serviceMessage(text: string): string | null {
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return null
  }
  if (typeof value !== 'object' || value === null) return null
  const { error, message } = value as { error?: unknown; message?: unknown }
  const word = [error, message].find((v): v is string => typeof v === 'string' && v.trim() !== '')
  return word !== undefined && word.length <= TEXT_BOUNDS.errorLine ? word : null
}

function tooLarge(): CloudError {
  return new CloudError('network', 'answer too large')
}

export function createCloudRequest(transport: CloudTransport, apiKey: () => Promise<string>) {
  // The answer's status with its JSON value.
  async function cloudAnswer(path: string, options: CloudRequestOptions = {}): Promise<CloudAnswer> {
    const headers: Record<string, string> = {
      Authorization: `Bearer ${await apiKey()}`,
      Accept: 'application/json',
    }
    let body: Uint8Array | undefined
    if (options.body !== undefined) {
      headers['Content-Type'] = 'application/json'
      body = new TextEncoder().encode(JSON.stringify(options.body))
    }
    let bytes: Uint8Array
    let status: number
    try {
      const answer = await transport.send({
        method: options.method ?? 'GET',
        url: transport.baseUrl() + path,
        headers,
        body,
        maxBody: MAX_ANSWER_BYTES,
      })
      status = answer.status
      if (answer.length !== null && answer.length > MAX_ANSWER_BYTES) {
        await answer.discard().catch(() => undefined)
        throw tooLarge()
      }
      bytes = await answer.read()
    } catch (e) {
      throw e instanceof CloudError ? e : new CloudError('network', errorText(e))
    }
    if (bytes.length > MAX_ANSWER_BYTES) throw tooLarge()
    const text = new TextDecoder().decode(bytes)
    if (status < 200 || status > 299) {
      throw new CloudError(kindOfStatus(status), serviceMessage(text) ?? `HTTP ${status}`, status)
    }
    let value: unknown
    try {
      value = JSON.parse(text)
    } catch (e) {
      throw new CloudError('server', `Invalid JSON response: ${errorText(e)}`, status)
    }
    const overlong = overlongText(status, value)
    if (overlong) throw overlong
    return { status, value }
  }

  // The answer's JSON value.
  async function cloudRequest<T = unknown>(path: string, options: CloudRequestOptions = {}): Promise<T> {
    return (await cloudAnswer(path, options)).value as T
  }

  return { cloudAnswer, cloudRequest }
}
