import { chromium } from 'playwright-core'
import { readFileSync, writeFileSync } from 'node:fs'
const n = Number(process.argv[2]), mode = process.argv[3]
const b = await chromium.launch({ executablePath: '/usr/bin/chromium' })
const p = await b.newPage()
const cdp = await b.newBrowserCDPSession()
const css = `@page{size:A4;margin:10mm} body{margin:0;font:9px monospace} table{width:100%;border-collapse:collapse;table-layout:fixed} td{height:14px;padding:0 2px;line-height:14px;border-bottom:1px solid #e5e7eb;text-align:center;white-space:nowrap} th{height:24px;font:600 7.5px sans-serif} .blk{break-inside:avoid} .blk:not(:last-child){break-after:page} thead{display:table-header-group} .row{height:15px;line-height:15px;white-space:pre;break-inside:avoid} .row span{display:inline-block;width:70px;text-align:center} .pos{color:green} .neg{color:red} .row .note{display:inline-block;width:90px;overflow:hidden;text-overflow:ellipsis;vertical-align:top;font-style:italic} tr{break-inside:avoid}`
await p.setContent(`<style>${css}</style><div id=root></div>`)
await p.evaluate(([n, mode]) => {
  const root = document.getElementById('root')
  const head = () => { const th = document.createElement('thead'); const tr = th.insertRow(); for (let c = 0; c < 10; c++) { const h = document.createElement('th'); h.textContent = 'H' + c; tr.append(h) } return th }
  if (mode === 'divs' || mode === 'line' || mode === 'mixed') {
    for (let r = 0; r < n; r++) {
      const d = document.createElement('div'); d.className = 'row'
      if (mode === 'mixed') {
        const sp = (t, cls) => { const e = document.createElement('span'); e.className = cls; e.textContent = t; return e }
        d.append(String(r).padStart(6) + ' ', sp('Buy ', 'pos'), ` EURUSD  0.10 05.03.2024 07:09 1.23456 05.03.2024 07:10 1.23467 `, sp('-$12.50'.padStart(11), 'neg'), sp('comment', 'note'))
      } else if (mode === 'line') d.textContent = Array.from({length: 10}, (_, c) => `${r}.${c}`.padEnd(12)).join('')
      else for (let c = 0; c < 10; c++) { const s = document.createElement('span'); s.textContent = `${r}.${c}`; d.append(s) }
      root.append(d)
    }
    return
  }
  const per = mode.startsWith('blocks') ? 60 : n
  for (let i = 0; i < n; i += per) {
    const t = document.createElement('table'); if (mode === 'blocks') t.className = mode.startsWith('blocks') ? 'blk' : ''
    if (mode !== 'plain') t.append(head())
    const body = t.createTBody()
    for (let r = i; r < Math.min(n, i + per); r++) { const tr = body.insertRow(); for (let c = 0; c < 10; c++) { const td = tr.insertCell(); if (mode !== 'blocksnotext') td.textContent = `${r}.${c}` } }
    root.append(t)
  }
}, [n, mode])
const { processInfo } = await cdp.send('SystemInfo.getProcessInfo')
const rend = processInfo.filter((x) => x.type === 'renderer').map((x) => x.id)
for (const pid of rend) try { writeFileSync(`/proc/${pid}/clear_refs`, '5') } catch (e) { console.log('clear', e.message) }
const t0 = Date.now()
let peakRss = 0
const timer = setInterval(() => { for (const pid of rend) try { const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/); peakRss = Math.max(peakRss, +m[1]) } catch {} }, 100)
await p.pdf({ path: '/tmp/anb/m.pdf', preferCSSPageSize: true, timeout: 0 })
clearInterval(timer)
const hwm = rend.map((pid) => +readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+)/)[1])
console.log(n, mode, Date.now() - t0, 'ms', 'hwm MB', hwm.map((k) => (k / 1024).toFixed(0)), 'sampled', (peakRss / 1024).toFixed(0))
await b.close()
