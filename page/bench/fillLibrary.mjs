// The library the window's fill bench opens: `rows` backtests without list figures, each holding
// the deals of the generated report of `trades` trades (its balance deal, then an in and an out
// deal per trade, as syntheticReport writes them), written by a few statements of the SQL service.
import { syntheticTrades } from '../e2e/syntheticReport.mjs'

const DEAL_COLUMNS = 'seq, deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment'
const DEALS_A_STATEMENT = 60

function dealValues(trades, deposit) {
  const deals = [[1, 1, 0, Date.UTC(2024, 0, 2), '', 'balance', '', 0, 0, 0, 0, deposit, deposit, '']]
  let balance = deposit
  for (const t of trades) {
    const n = deals.length + 1
    deals.push([n, n, n, t.openMs, t.symbol, t.type, 'in', t.volume, Number(t.openPrice), 0, 0, 0, balance, t.comment])
    balance += t.profit
    const closing = t.type === 'buy' ? 'sell' : 'buy'
    deals.push([n + 1, n + 1, n + 1, t.closeMs, t.symbol, closing, 'out', t.volume, Number(t.closePrice), 0, 0, t.profit, balance, 'close'])
  }
  return deals
}

export function fillLibraryStatements(rows, trades, deposit = 10000) {
  const statements = [
    [
      "INSERT INTO reports (created_at, name, source, platform, expert, symbol, period, deposit, date_from, date_to, stats_json) VALUES (1700000000000, 'Run 1', 'import-mt5', 'mt5', 'Synth', 'EURUSD', 'H1', $1, '2024-01-01', '2024-12-31', $2)",
      [deposit, JSON.stringify({ total_trades: trades })],
    ],
  ]
  const deals = dealValues(syntheticTrades(trades), deposit)
  for (let at = 0; at < deals.length; at += DEALS_A_STATEMENT) {
    const part = deals.slice(at, at + DEALS_A_STATEMENT)
    const groups = part.map((_, i) => `((SELECT MAX(id) FROM reports), ${Array.from({ length: 14 }, (_, c) => `$${i * 14 + c + 1}`).join(', ')})`)
    statements.push([`INSERT INTO deals (report_id, ${DEAL_COLUMNS}) VALUES ${groups.join(', ')}`, part.flat()])
  }
  statements.push(
    [
      'WITH RECURSIVE n(x) AS (SELECT 2 UNION ALL SELECT x + 1 FROM n LIMIT $1) ' +
        "INSERT INTO reports (created_at, name, source, platform, expert, symbol, period, deposit, date_from, date_to, stats_json) SELECT 1700000000000 + x, 'Run ' || x, source, platform, expert, symbol, period, deposit, date_from, date_to, stats_json FROM reports, n WHERE id = (SELECT MIN(id) FROM reports)",
      [rows - 1],
    ],
    [
      `INSERT INTO deals (report_id, ${DEAL_COLUMNS}) SELECT r.id, ${DEAL_COLUMNS.split(', ').map((c) => `d.${c}`).join(', ')} FROM reports r, deals d ` +
        'WHERE r.id > (SELECT MIN(id) FROM reports) AND d.report_id = (SELECT MIN(id) FROM reports) ORDER BY r.id, d.id',
      [],
    ],
  )
  return statements
}
