// The page's client of the cloud service: the key, requests, the endpoint operations, the cached
// lists and the account, over a transport, a credential store and a list cache given to it.
import { createApiKeyStore, type CredentialStore } from './apiKey'
import { createCloudAccount } from './cloudAccount'
import { cloudEndpoints } from './cloudEndpoints'
import { createGeneration } from './cloudGeneration'
import { createCloudLists, type CloudCacheStore } from './cloudLists'
import { createCloudRequest } from './cloudRequest'
import type { CloudTransport } from './cloudTransport'

export interface CloudClientDeps {
  transport: CloudTransport
  credentials: CredentialStore
  cache: CloudCacheStore
  now?: () => number
}

export function createCloudClient(deps: CloudClientDeps) {
  const keys = createApiKeyStore(deps.credentials)
  const { cloudAnswer, cloudRequest } = createCloudRequest(deps.transport, keys.getApiKey)
  const endpoints = cloudEndpoints(cloudAnswer)
  const generation = createGeneration()
  const lists = createCloudLists({
    keys,
    cache: deps.cache,
    generation,
    listBacktests: endpoints.listCloudBacktests,
    listPortfolios: endpoints.listCloudPortfolios,
    now: deps.now ?? Date.now,
  })
  const account = createCloudAccount({
    keys,
    generation,
    getAccountInfo: endpoints.getAccountInfo,
    clearCloudLists: lists.clearCloudLists,
    refreshCloudLists: lists.refreshCloudLists,
  })
  return {
    getApiKey: keys.getApiKey,
    hasApiKey: keys.hasApiKey,
    keyStored: keys.keyStored,
    cloudRequest,
    ...endpoints,
    ...lists,
    ...account,
  }
}

export type CloudClient = ReturnType<typeof createCloudClient>
