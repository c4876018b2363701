// A cloud client over the loopback cloud, a credential store in memory and a fresh real SQLite
// database, for the cloud tests.
import { watch } from 'vue'
import { startLoopbackCloud, type LoopbackCloud } from '../../e2e/loopbackCloud.mjs'
import { createCloudClient } from '../../src/cloud/cloudClient'
import { createCloud, type Cloud } from '../../src/cloud/cloudService'
import { openTestReportDb, type TestReportDb } from '../support/storedReports'
import { nodeTransport } from './nodeTransport'

export const KEY = 'key-alice'
export const OTHER_KEY = 'key-bob'
export const ACCOUNTS = {
  [KEY]: { user: { email: 'alice@example.com' } },
  [OTHER_KEY]: { user: { email: 'bob@example.com' } },
}

// The credential store: its one entry, and a failure to give for each operation when set.
export interface MemoryCredentials {
  value: string | null
  failRead: string | null
  failStore: string | null
  failRemove: string | null
  read(): Promise<string | null>
  store(value: string): Promise<null>
  remove(): Promise<null>
}

export function memoryCredentials(value: string | null = null): MemoryCredentials {
  const c: MemoryCredentials = {
    value,
    failRead: null,
    failStore: null,
    failRemove: null,
    async read() {
      if (c.failRead) throw c.failRead
      return c.value
    },
    async store(v) {
      if (c.failStore) throw c.failStore
      c.value = v
      return null
    },
    async remove() {
      if (c.failRemove) throw c.failRemove
      c.value = null
      return null
    },
  }
  return c
}

export interface TestCloud {
  server: LoopbackCloud
  credentials: MemoryCredentials
  t: TestReportDb
  cloud: Cloud
  close(): Promise<void>
}

let clock = 1_700_000_000_000

export interface TestCloudOptions {
  key?: string | null
  // a server or database of another test cloud, shared and left open by close()
  server?: LoopbackCloud
  db?: TestReportDb
}

export async function openTestCloud({ key = KEY, server, db }: TestCloudOptions = {}): Promise<TestCloud> {
  const cloudServer = server ?? (await startLoopbackCloud({ accounts: ACCOUNTS }))
  const credentials = memoryCredentials(key)
  const t = db ?? openTestReportDb()
  const client = createCloudClient({
    transport: nodeTransport(() => cloudServer.baseUrl),
    credentials,
    cache: t.db,
    now: () => (clock += 1000),
  })
  return {
    server: cloudServer,
    credentials,
    t,
    cloud: createCloud(client, t.db),
    async close() {
      if (!db) t.sql.close()
      if (!server) await cloudServer.close()
    },
  }
}

// Settles once `done` reads true of the reactive state it reads (at once when it does already).
export function until(done: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const stop = watch(
      done,
      (value) => {
        if (!value) return
        queueMicrotask(() => stop())
        resolve()
      },
      { immediate: true, flush: 'sync' },
    )
  })
}
