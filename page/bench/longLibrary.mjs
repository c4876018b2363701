// Long backtests for the benches, written by the SQL service without a report file: a balance deal,
// then an in and an out deal per trade, a trade every 20 minutes, alternating EURUSD and GBPUSD,
// every third one a sell, volumes 0.1, 0.2, 0.3 in turn, comments "alpha" and "beta".
const TRADE_MS = 20 * 60000
const START_MS = Date.UTC(2012, 0, 2, 8)

// The statements that store a backtest named `name` of `deals` deals (odd: the balance deal and the
// trades' pairs) with list figures left to the list to fill.
export function longBacktestStatements(name, deals, deposit = 10000) {
  const trades = Math.floor((deals - 1) / 2)
  const lastMs = START_MS + trades * TRADE_MS
  const day = (ms) => new Date(ms).toISOString().slice(0, 10)
  return [
    {
      query:
        'INSERT INTO reports (created_at, name, source, platform, expert, symbol, period, deposit, date_from, date_to, stats_json) ' +
        "VALUES ($1, $2, 'import-mt5', 'mt5', 'Synth', 'EURUSD,GBPUSD', 'M20', $3, $4, $5, $6)",
      values: [Date.now(), name, deposit, day(START_MS), day(lastMs), JSON.stringify({ total_trades: trades })],
    },
    {
      query:
        'WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT $1) ' +
        'INSERT INTO deals (report_id, seq, deal_id, order_id, time_ms, symbol, deal_type, direction, volume, price, commission, swap, profit, balance, comment) ' +
        'SELECT (SELECT MAX(id) FROM reports), x, x, CASE x WHEN 1 THEN 0 ELSE x END, ' +
        `CASE x WHEN 1 THEN ${START_MS - 60000} ELSE ${START_MS} + ((x - 2) / 2) * ${TRADE_MS} + ((x - 2) % 2) * 900000 END, ` +
        "CASE WHEN x = 1 THEN '' WHEN ((x - 2) / 2) % 2 = 1 THEN 'GBPUSD' ELSE 'EURUSD' END, " +
        "CASE WHEN x = 1 THEN 'balance' WHEN (((x - 2) / 2) % 3 = 0) = ((x - 2) % 2 = 0) THEN 'sell' ELSE 'buy' END, " +
        "CASE WHEN x = 1 THEN '' WHEN (x - 2) % 2 = 0 THEN 'in' ELSE 'out' END, " +
        'CASE x WHEN 1 THEN 0 ELSE (1 + ((x - 2) / 2) % 3) / 10.0 END, ' +
        'CASE x WHEN 1 THEN 0 ELSE 1.1 + (((x - 2) / 2) % 1000) / 10000.0 + ((x - 2) % 2) / 1000.0 END, 0, 0, ' +
        `CASE WHEN x = 1 THEN $2 WHEN (x - 2) % 2 = 0 THEN 0 ELSE ((((x - 2) / 2) * 37) % 150) - 60 - (((x - 2) / 2) % 2) * 7 END, $2, ` +
        "CASE WHEN x = 1 THEN '' WHEN (x - 2) % 2 = 1 THEN 'close' WHEN ((x - 2) / 2) % 2 = 1 THEN 'beta' ELSE 'alpha' END FROM n",
      values: [trades * 2 + 1, deposit],
    },
  ]
}

// A portfolio named `name` of the given backtests, multipliers 1, 2, 3 in turn.
export function portfolioStatements(id, name, reportIds) {
  return [
    { query: 'INSERT INTO portfolios (id, name, description, created_at) VALUES ($1, $2, NULL, $3)', values: [id, name, Date.now()] },
    ...reportIds.map((report, i) => ({
      query: 'INSERT INTO portfolio_items (portfolio_id, report_id, multiplier, sort_order) VALUES ($1, $2, $3, $4)',
      values: [id, report, 1 + (i % 3), i],
    })),
  ]
}
