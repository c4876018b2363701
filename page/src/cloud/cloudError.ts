// The one failure of every call to the cloud service.

export type CloudErrorKind = 'network' | 'unauthorized' | 'conflict' | 'server'

export class CloudError extends Error {
  readonly kind: CloudErrorKind
  // the answer's HTTP status; absent when no answer came
  readonly status?: number

  constructor(kind: CloudErrorKind, message: string, status?: number) {
    super(message)
    this.name = 'CloudError'
    this.kind = kind
    if (status !== undefined) this.status = status
  }
}

// The account failure as the settings page shows it.
export interface CloudErrorState {
  kind: CloudErrorKind
  status?: number
  detail: string
}

export function kindOfStatus(status: number): CloudErrorKind {
  if (status === 401) return 'unauthorized'
  if (status === 409) return 'conflict'
  return 'server'
}

// An answer whose shape is not what the endpoint promises.
export function invalidResponse(status: number, what: string): CloudError {
  return new CloudError('server', `Invalid response: ${what}`, status)
}
