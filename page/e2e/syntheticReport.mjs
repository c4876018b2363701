// A small MetaTrader 5 tester report written by the tests: a balance deal, then one in/out deal
// pair per trade, with the trades' figures known to the test.
const DAY = 86400000
const HOUR = 3600000

function reportTime(ms) {
  const d = new Date(ms).toISOString()
  return `${d.slice(0, 4)}.${d.slice(5, 7)}.${d.slice(8, 10)} ${d.slice(11, 19)}`
}

function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
}

function row(...cells) {
  return `<tr>${cells.map((c) => `<td>${escapeHtml(String(c))}</td>`).join('')}</tr>`
}

function money(v) {
  return v.toFixed(2).replace(/\B(?=(\d{3})+(?!\d))/g, ' ')
}

// `count` trades from 2024-01-02, one a day, alternating EURUSD and GBPUSD, comments "alpha" and
// "beta"; every third one a sell; volumes 0.1, 0.2, 0.3 in turn; 10 $ per pip per lot.
export function syntheticTrades(count) {
  const start = Date.UTC(2024, 0, 2, 8)
  return Array.from({ length: count }, (_, k) => {
    const symbol = k % 2 ? 'GBPUSD' : 'EURUSD'
    const type = k % 3 === 0 ? 'sell' : 'buy'
    const volume = Math.round((1 + (k % 3)) * 10) / 100
    const profit = ((k * 37) % 150) - 60 - (k % 2) * 7
    const openPrice = (symbol === 'EURUSD' ? 1.1 : 1.27) + k / 10000
    const pips = profit / (volume * 10)
    const closePrice = openPrice + (type === 'sell' ? -1 : 1) * pips / 10000
    const openMs = start + k * DAY
    return {
      symbol,
      type,
      volume,
      profit,
      openPrice: openPrice.toFixed(5),
      closePrice: closePrice.toFixed(5),
      openMs,
      closeMs: openMs + 4 * HOUR,
      comment: k % 2 ? 'beta' : 'alpha',
    }
  })
}

export function syntheticReport(trades, { expert = 'Synth', deposit = 10000 } = {}) {
  const rows = [
    row('Lorvane Test Broker Ltd. (Build 4410)'),
    '<tr><th>Settings</th></tr>',
    row('Expert:', expert),
    row('Symbol:', 'EURUSD'),
    row('Period:', 'H1 (2024.01.01 - 2024.12.31)'),
    row('Initial Deposit:', money(deposit)),
    '<tr><th>Results</th></tr>',
    row('Sharpe Ratio:', '1.25'),
    row('Z-Score:', '-0.61 (45.85%)'),
    row('AHPR:', '1.0006 (0.06%)'),
    row('GHPR:', '1.0005 (0.05%)'),
    row('LR Correlation:', '0.35'),
    row('Equity Drawdown Maximal:', '55.10 (0.55%)'),
    '<tr><th>Deals</th></tr>',
    row('Time', 'Deal', 'Symbol', 'Type', 'Direction', 'Volume', 'Price', 'Order', 'Commission', 'Swap', 'Profit', 'Balance', 'Comment'),
    row(reportTime(Date.UTC(2024, 0, 2)), 1, '', 'balance', '', '', '', '', '0.00', '0.00', money(deposit), money(deposit), ''),
  ]
  let balance = deposit
  let id = 2
  for (const t of trades) {
    const closing = t.type === 'buy' ? 'sell' : 'buy'
    const lots = `${t.volume.toFixed(2)} / ${t.volume.toFixed(2)}`
    rows.push(row(reportTime(t.openMs), id, t.symbol, t.type, 'in', lots, t.openPrice, id, '0.00', '0.00', '0.00', money(balance), t.comment))
    id += 1
    balance += t.profit
    rows.push(row(reportTime(t.closeMs), id, t.symbol, closing, 'out', lots, t.closePrice, id, '0.00', '0.00', money(t.profit), money(balance), 'close'))
    id += 1
  }
  return `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>Report</title></head><body>\n<table>\n${rows.join('\n')}\n</table>\n</body></html>`
}
