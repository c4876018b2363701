// Deals rows: a report's deals staged in parts and moved into place, and the rows read back as `Deal`
// records.
import type { Deal } from '../stats/records'
import type { WorkSlices } from '../kit/workSlices'
import { placeholderList } from './idList'
import type { SqlArrays, SqlStatement, SqlValue } from './sqlService'

// A report's deals cross to the service in parts of about this many bytes of JSON text, each one
// short call into a staging table of the service's connection; one final batch moves them into
// place with the report row. No call carries a large body, and reads interleave between parts.
export const PART_BYTES = 512 * 1024

const STAGED_COLUMNS =
  'seq, deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment'

// The staging table lives in the connection's TEMP schema: it never reaches the database file,
// and a process that ends takes it along. Pages share the connection, so each store stages its rows
// under a key of its own: no other store clears, adds to or moves them while it is live. Each row
// carries the time its part was staged, in milliseconds since the epoch.
export const CREATE_STAGING = `CREATE TEMP TABLE IF NOT EXISTS staged_deals (store_key, ${STAGED_COLUMNS}, staged_at)`
// The rows of the store $1, once moved or when the store failed.
export const CLEAR_STAGING = 'DELETE FROM temp.staged_deals WHERE store_key = $1'

// A store whose last part is older than this is taken for gone (its page closed or crashed before
// it finished): the next store of any page clears its rows. A live store sends its parts one after
// another, well within it; one that stood still longer finds its rows cleared and stores nothing.
export const STAGING_IDLE_MS = 10 * 60_000
// The rows of every store whose last part was staged before $1.
export const CLEAR_IDLE_STAGING =
  'DELETE FROM temp.staged_deals WHERE store_key IS NULL OR store_key IN ' +
  '(SELECT store_key FROM temp.staged_deals GROUP BY store_key HAVING IFNULL(MAX(staged_at), 0) < $1)'

// Into the report the statement before inserted (it took the highest id), when exactly $1 rows are
// staged under the key $2: rows lost or gained fail the move (report_id may not be NULL) instead of
// storing a part of the report.
export const MOVE_STAGED =
  `INSERT INTO deals (report_id, ${STAGED_COLUMNS}) ` +
  'SELECT CASE WHEN (SELECT COUNT(*) FROM temp.staged_deals WHERE store_key = $2) = $1 ' +
  `THEN (SELECT MAX(id) FROM reports) END, ${STAGED_COLUMNS} FROM temp.staged_deals WHERE store_key = $2 ORDER BY rowid`

// A key no other store of any page holds.
export function newStoreKey(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16))
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
}

export const DEAL_COLUMNS = 14
export const DEALS_PER_STATEMENT = 60

function pushDealValues(values: SqlValue[], d: Deal): void {
  values.push(
    d.seq ?? null,
    d.dealId,
    d.orderId,
    d.timeMs,
    d.symbol,
    d.type,
    d.direction,
    d.volume,
    d.price,
    d.commission,
    d.swap,
    d.profit,
    d.balance,
    d.comment,
  )
}

// One row's placeholders; the store's key and the time of staging are the statement's last two
// values, after every row's.
function rowGroup(index: number, keyAt: number): string {
  const first = index * DEAL_COLUMNS + 1
  return `(${Array.from({ length: DEAL_COLUMNS }, (_, i) => `$${first + i}`).join(', ')}, $${keyAt}, $${keyAt + 1})`
}

function insertText(count: number): string {
  const keyAt = count * DEAL_COLUMNS + 1
  return `INSERT INTO temp.staged_deals (${STAGED_COLUMNS}, store_key, staged_at) VALUES ` +
    Array.from({ length: count }, (_, i) => rowGroup(i, keyAt)).join(', ')
}

// The deals in parts of about `partBytes` of JSON text, each part a batch of statements of 60 deals,
// in the list's order, staged under `storeKey` at the time `now` gives; placeholders start at "$1" in
// each statement. Each part is built when it is asked for, so the page does one part's work at a
// time and each is stamped when it is sent. The text of a full slice is built once: a large report
// has hundreds of them.
export function* dealParts(
  deals: Deal[],
  storeKey: string,
  partBytes = PART_BYTES,
  now: () => number = Date.now,
): Generator<SqlStatement[]> {
  let part: SqlStatement[] = []
  let bytes = 0
  const fullSlice = insertText(DEALS_PER_STATEMENT)
  for (let start = 0; start < deals.length; start += DEALS_PER_STATEMENT) {
    const end = Math.min(start + DEALS_PER_STATEMENT, deals.length)
    const values: SqlValue[] = []
    for (let i = start; i < end; i++) pushDealValues(values, deals[i])
    values.push(storeKey, now())
    const query = end - start === DEALS_PER_STATEMENT ? fullSlice : insertText(end - start)
    part.push({ query, values })
    bytes += query.length + JSON.stringify(values).length
    if (bytes >= partBytes) {
      yield part
      part = []
      bytes = 0
    }
  }
  if (part.length > 0) yield part
}

// A report's deals in their order, a page of $2 rows at a time: the first page, then the page after
// the deal whose time, sequence and id are $3, $4 and $5. Each row ends with its sequence and id, the
// next page's start.
const DEAL_COLUMNS_READ =
  'deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment, seq, id'
export const SELECT_DEALS_FIRST = `SELECT ${DEAL_COLUMNS_READ} FROM deals WHERE report_id = $1 ORDER BY time_ms, seq, id LIMIT $2`
export const SELECT_DEALS_AFTER =
  `SELECT ${DEAL_COLUMNS_READ} FROM deals WHERE report_id = $1 AND time_ms >= $3 AND (time_ms, seq, id) > ($3, $4, $5) ` +
  'ORDER BY time_ms, seq, id LIMIT $2'

// Rows a read of deals asks for at a time, so that no one answer, nor its decoding, holds the page
// long whatever the report's size.
export const DEALS_A_PAGE = 10_000

// The deals of the reports $1..$count, each report's in its order, the reports by id, a page and
// a row more at most: a longer answer tells that they do not fit one page. Each row ends with its
// report's id.
export function selectDealsOf(count: number): string {
  return (
    `SELECT ${DEAL_COLUMNS_READ}, report_id FROM deals WHERE report_id IN (${placeholderList(count)}) ` +
    `ORDER BY report_id, time_ms, seq, id LIMIT ${DEALS_A_PAGE + 1}`
  )
}

export interface DealRow {
  deal_id: number
  order_id: number
  time_ms: number
  symbol: string | null
  deal_type: string
  direction: string
  volume: number
  price: number
  commission: number
  swap: number
  profit: number
  balance: number
  comment: string | null
}

const DEAL_ROW_KEYS: readonly (keyof DealRow)[] = [
  'deal_id',
  'order_id',
  'time_ms',
  'symbol',
  'deal_type',
  'direction',
  'volume',
  'price',
  'commission',
  'swap',
  'profit',
  'balance',
  'comment',
]

type DealOfRow = (row: unknown[]) => Deal

// The maker of a row's deal, each value found by its column's name.
function dealOfRow(columns: readonly string[]): DealOfRow {
  const at = DEAL_ROW_KEYS.map((key) => columns.indexOf(key))
  const missing = DEAL_ROW_KEYS.filter((_, i) => at[i] < 0)
  if (missing.length > 0) throw new Error(`the deals answer lacks the columns ${missing.join(', ')}`)
  const [dealId, orderId, timeMs, symbol, type, direction, volume, price, commission, swap, profit, balance, comment] = at
  return (r) => ({
    dealId: r[dealId] as number,
    orderId: r[orderId] as number,
    timeMs: r[timeMs] as number,
    symbol: r[symbol] as string | null,
    type: r[type] as string,
    direction: r[direction] as string,
    volume: r[volume] as number,
    price: r[price] as number,
    commission: r[commission] as number,
    swap: r[swap] as number,
    profit: r[profit] as number,
    balance: r[balance] as number,
    comment: r[comment] as string | null,
  })
}

// The deals of a select answered as arrays.
export function dealsFromArrays(answer: SqlArrays): Deal[] {
  return answer.rows.map(dealOfRow(answer.columns))
}

// As dealsFromArrays, added to `deals` in slices that give the page its turn.
export async function addDealsInSlices(answer: SqlArrays, deals: Deal[], slices: WorkSlices): Promise<void> {
  const deal = dealOfRow(answer.columns)
  for (const row of answer.rows) {
    if (slices.due()) await slices.pause()
    deals.push(deal(row))
  }
}

// The deals of an answer of selectDealsOf by report, in slices that give the page its turn; each
// of `ids` has its list, empty where it has no deals.
export async function dealsByReportInSlices(answer: SqlArrays, ids: readonly number[], slices: WorkSlices): Promise<Map<number, Deal[]>> {
  const byReport = new Map<number, Deal[]>(ids.map((id) => [id, []]))
  const deal = dealOfRow(answer.columns)
  const reportAt = answer.columns.indexOf('report_id')
  let id = NaN
  let deals: Deal[] = []
  for (const row of answer.rows) {
    if (slices.due()) await slices.pause()
    if (row[reportAt] !== id) {
      id = row[reportAt] as number
      deals = byReport.get(id)!
    }
    deals.push(deal(row))
  }
  return byReport
}

// Where the page after an answer's last row begins: that row's time, sequence and id.
export function pageAfter(answer: SqlArrays): SqlValue[] {
  const last = answer.rows[answer.rows.length - 1]!
  return ['time_ms', 'seq', 'id'].map((key) => last[answer.columns.indexOf(key)] as SqlValue)
}
