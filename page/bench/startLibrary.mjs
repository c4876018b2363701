// The library the start benches open: `rows` backtests with their list figures stored, each with
// `dealsPerRow` deals, written by two statements of the SQL service.
export function libraryStatements(rows, dealsPerRow) {
  return [
    [
      'WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT $1) ' +
        "INSERT INTO reports (created_at, name, source, platform, expert, symbol, period, deposit, date_from, date_to, stats_json, list_stats) SELECT 1700000000000 + x, 'Run ' || x, 'import-mt5', 'mt5', 'Synth', 'EURUSD', 'H1', 10000, '2024-01-01', '2024-12-31', " +
        `'{"total_net_profit": 123.45, "total_trades": ${dealsPerRow / 2}}', ` +
        `'{"pl":123.45,"trades":${dealsPerRow / 2},"winRate":55,"pf":1.4,"stability":0.8,"symmetry":70,"ddUsd":300,"ddPct":3,"wlRatio":1.2,"retDd":0.4,"avgWin":20,"avgLoss":-15}' FROM n`,
      [rows],
    ],
    [
      'WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT $1) ' +
        "INSERT INTO deals (report_id, seq, deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment) SELECT r.id, n.x, n.x, (n.x + 1) / 2, 1704096000000 + n.x * 60000, 'EURUSD', CASE n.x % 2 WHEN 1 THEN 'buy' ELSE 'sell' END, CASE n.x % 2 WHEN 1 THEN 'in' ELSE 'out' END, 0.1, 1.1, 0, 0, 0, 10000, '' FROM reports r, n",
      [dealsPerRow],
    ],
  ]
}
