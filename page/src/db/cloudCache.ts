// The last list of each kind fetched from the cloud service, as the service sent its items.
import type { DbContext } from './dbContext'
import type { CloudCacheEntry, CloudListKind } from './dbRecords'
import { parseJsonList } from './jsonText'

export function cloudCacheRows(db: DbContext) {
  async function getCloudCache<T = unknown>(kind: CloudListKind): Promise<CloudCacheEntry<T> | null> {
    const rows = await db.select<{ items_json: string; synced_at: number }>(
      'SELECT items_json, synced_at FROM cloud_cache WHERE kind = $1',
      [kind],
    )
    if (rows.length === 0) return null
    const items = parseJsonList(rows[0].items_json)
    return items === null ? null : { items: items as T[], syncedAt: rows[0].synced_at }
  }

  async function putCloudCache(kind: CloudListKind, items: unknown[], syncedAt: number): Promise<void> {
    await db.queueWrite(() =>
      db.execute(
        'INSERT INTO cloud_cache (kind, items_json, synced_at) VALUES ($1, $2, $3) ' +
          'ON CONFLICT(kind) DO UPDATE SET items_json = excluded.items_json, synced_at = excluded.synced_at',
        [kind, JSON.stringify(items), syncedAt],
      ),
    )
  }

  async function clearCloudCache(): Promise<void> {
    await db.queueWrite(() => db.execute('DELETE FROM cloud_cache'))
  }

  return { getCloudCache, putCloudCache, clearCloudCache }
}
