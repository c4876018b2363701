// Types of the loopback cloud stand-in, for the page's unit tests.
export interface LoggedRequest {
  method: string
  path: string
  authorization: string | null
  headers: Record<string, string | string[] | undefined>
  body: string
}

export interface HookBehaviour {
  status?: number
  body?: unknown
  headers?: Record<string, string>
  wait?: Promise<unknown>
  drop?: boolean
  dropBody?: boolean
}

export interface CloudStore {
  backtests: Map<number, Record<string, unknown>>
  portfolios: Map<number, Record<string, unknown>>
}

export interface LoopbackCloud {
  port: number
  baseUrl: string
  log: LoggedRequest[]
  hook(method: string, path: string, behaviour: HookBehaviour): void
  clearHooks(): void
  hold(method: string, path: string, behaviour?: HookBehaviour): () => void
  addBacktest(key: string, upload: Record<string, unknown>): { cloud_id: number; duplicate: boolean }
  addPortfolio(key: string, upload: Record<string, unknown>): { cloud_id: number; duplicate: boolean }
  storeOf(key: string): CloudStore
  arrived(method: string, path: string, n?: number, ms?: number): Promise<void>
  requests(method: string, path: string): LoggedRequest[]
  close(): Promise<void>
}

export function startLoopbackCloud(options?: {
  accounts?: Record<string, Record<string, unknown>>
  releases?: Record<string, unknown>[]
  firstId?: number
}): Promise<LoopbackCloud>
