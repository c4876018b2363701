// The page's cloud client and synchronisation: over the host's HTTP and credential services and
// the page's database.
import { readApiKey, removeApiKey, storeApiKey } from '../host/credentials'
import { reportDb } from '../db/reportDb'
import { createCloudClient } from './cloudClient'
import { createCloud, type Cloud } from './cloudService'
import { hostTransport } from './cloudTransport'

export const cloud: Cloud = createCloud(
  createCloudClient({
    transport: hostTransport,
    credentials: { read: readApiKey, store: storeApiKey, remove: removeApiKey },
    cache: reportDb,
  }),
  reportDb,
)
