// A MetaTrader 4 tester report of the given trades (as syntheticTrades makes them), written as the
// terminal writes one: its styles in the head, the body inside one centring block, the settings and
// figures table, the graph's image, then an opening and a closing row per order.
function reportTime(ms) {
  const d = new Date(ms).toISOString()
  return `${d.slice(0, 4)}.${d.slice(5, 7)}.${d.slice(8, 10)} ${d.slice(11, 16)}`
}

const cells = (...values) => values.map((v) => `<td>${v}</td>`).join('')

export function syntheticMt4Report(trades, { expert = 'Synth', deposit = 10000 } = {}) {
  const net = trades.reduce((sum, t) => sum + t.profit, 0)
  const rows = []
  let balance = deposit
  let n = 0
  for (const [k, t] of trades.entries()) {
    const order = k + 1
    const shade = n % 2 ? ' bgcolor="#E0E0E0"' : ''
    rows.push(`<tr${shade} align=right>${cells(++n, reportTime(t.openMs), t.type, order, t.volume.toFixed(2), t.openPrice, '0.00000', '0.00000', '', '')}</tr>`)
    balance += t.profit
    rows.push(`<tr align=right>${cells(++n, reportTime(t.closeMs), 'close', order, t.volume.toFixed(2), t.closePrice, '0.00000', '0.00000', t.profit.toFixed(2), balance.toFixed(2))}</tr>`)
  }
  return `<html>
<head>
<title>Strategy Tester: ${expert}</title>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8">
<meta name="generator" content="client terminal">
<style type="text/css" media="screen">
<!--
td { font: 8pt Tahoma,Arial; }
//-->
</style>
<style type="text/css" media="print">
<!--
td { font: 7pt Tahoma,Arial; }
//-->
</style>
<style type="text/css">
<!--
.msdate { mso-number-format:"General Date"; }
.mspt   { mso-number-format:\\#\\,\\#\\#0\\.00;  }
//-->
</style>
</head>
<body topmargin=1 marginheight=1>
<div align=center>
<div style="font: 20pt Times New Roman"><b>Strategy Tester Report</b></div>
<div style="font: 16pt Times New Roman"><b>${expert}</b></div>
<div style="font: 10pt Times New Roman"><b>Lorvane Test Broker Ltd. (Build 1420)</b></div>
<div style="font: 10pt Times New Roman"></div><br>
<table width=820 cellspacing=1 cellpadding=3 border=0>
<tr align=left><td colspan=2>Symbol</td><td colspan=4>EURUSD (Euro vs US Dollar)</td></tr>
<tr align=left><td colspan=2>Period</td><td colspan=4>1 Hour (H1) 2024.01.01 00:00 - 2024.12.31 23:00 (2024.01.01 - 2024.12.31)</td></tr>
<tr align=left><td colspan=2>Parameters</td><td colspan=4>Lots=0.1; TakeProfit=50</td></tr>
<tr align=left><td colspan=2>Initial deposit</td><td>${deposit.toFixed(2)}</td><td></td><td>Spread</td><td>Current (14)</td></tr>
<tr align=left><td>Total net profit</td><td>${net.toFixed(2)}</td><td></td><td></td><td></td><td></td></tr>
<tr align=left><td>Total trades</td><td>${trades.length}</td><td></td><td></td><td></td><td></td></tr>
</table>
<br>
<img src="StrategyTester.gif" width=820 height=200 border=0 alt="Graph"><br>
<table width=820 cellspacing=1 cellpadding=3 border=0>
<tr bgcolor="#C0C0C0" align=right>${cells('#', 'Time', 'Type', 'Order', 'Size', 'Price', 'S / L', 'T / P', 'Profit', 'Balance')}</tr>
${rows.join('\n')}
</table>
</div>
</body>
</html>
`
}
