// Runs inside the real window (LRV_TEST_SCRIPT) for bench/window.bench.mjs: imports the reports
// named below through the import button (the file dialog's answer given by this script), timing
// the longest frame gap and the longest list read while each imports, then opens the first
// backtest's dashboard, each of its tabs and its printable report, timing their frame gaps and,
// as the anchor, the read of its deals alone; with `firstOnly`, imports only the first report.
// With `long`, then stores that long backtest through the SQL service and times its dashboard's
// open, an Apply of the analysis settings and its tabs beside the same steps on the first report.
// Writes what it measured to the file named below.
(function () {
  if (window.top !== window || !location.href.startsWith('lrv://')) return
  const setup = JSON.parse('@SETUP@')
  const bridge = window.webkit.messageHandlers.lrv
  const post = bridge.postMessage.bind(bridge)
  let picked = []
  // what the page asked of the core and when, beside other steps noted, to show what a long gap held
  const notes = []
  const note = (what, t = performance.now()) => notes.push({ t, what })
  // the file dialog answers with the report of the round
  bridge.postMessage = (text) => {
    const { name } = JSON.parse(text)
    if (name === 'plugin:dialog|open') return Promise.resolve(JSON.stringify({ ok: true, value: picked }))
    note(`asks ${name}`)
    return post(text).then((reply) => (note(`answered ${name}, ${reply.length} chars`), reply))
  }
  async function call(name, args) {
    const reply = JSON.parse(await post(JSON.stringify({ name, args })))
    if (!reply.ok) throw new Error(reply.error)
    return reply.value
  }
  const wait = (ms) => new Promise((r) => setTimeout(r, ms))
  async function until(test, seconds = 1200) {
    for (let i = 0; i < seconds * 20; i += 1) {
      const found = test()
      if (found) return found
      await wait(50)
    }
    throw new Error(`waited in vain for ${test}`)
  }
  const element = (selector) => until(() => document.querySelector(selector))
  let db = null
  async function sql(op, args) {
    db = db ?? (await call('plugin:sql|load', { db: 'sqlite:lrv.db' }))
    return call(`plugin:sql|${op}`, { db, ...args })
  }
  // The longest gap between two frames, and what the page showed at the frame before it and at
  // the one that ended it (`where` names the step under way); `top` holds the few longest, each
  // with when it began after the timing started; beside it how late a 5 ms timer of the page came
  // at most: near the gap, the page's own work (or its chain of turns) held the frame; well under
  // it, the painting did.
  function frameGaps(where = () => '') {
    const t0 = performance.now()
    const s = { longest: 0, last: t0, at: where(), between: '', on: true, all: [], busy: 0 }
    let tickAt = s.last
    const tick = () => {
      const now = performance.now()
      s.busy = Math.max(s.busy, now - tickAt - 5)
      tickAt = now
      if (s.on) setTimeout(tick, 5)
    }
    setTimeout(tick, 5)
    const frame = (now) => {
      const at = where()
      s.all.push({ gap: now - s.last, from: s.last - t0, between: `${s.at} → ${at}` })
      if (now - s.last > s.longest) {
        s.longest = now - s.last
        s.between = `${s.at} → ${at}`
      }
      s.at = at
      s.last = now
      if (s.on) requestAnimationFrame(frame)
    }
    requestAnimationFrame(frame)
    // a gap still open when the timing stops counts too
    return () => {
      s.on = false
      const open = performance.now() - s.last
      s.all.push({ gap: open, from: s.last - t0, between: `${s.at} → (timing stopped)` })
      const busy = Math.max(s.busy, performance.now() - tickAt - 5)
      const top = s.all.sort((a, b) => b.gap - a.gap).slice(0, 4)
      const [first] = top
      const held = notes
        .filter((n) => n.t >= t0 + first.from - 20 && n.t <= t0 + first.from + first.gap + 5)
        .map((n) => `${(n.t - t0 - first.from).toFixed(0)} ${n.what}`)
      return { gap: first.gap, between: first.between, top, held, busy }
    }
  }
  // The longest time the page thread was held between two 10 ms timers (beyond their 10 ms), and
  // when it began after the timing started: a frame gap far longer than it was spent painting.
  function taskHolds() {
    const t0 = performance.now()
    const s = { longest: 0, from: 0, last: t0, on: true }
    const tick = () => {
      const now = performance.now()
      if (now - s.last > 30) note(`page thread held ${(now - s.last - 10).toFixed(0)} ms`, s.last + 10)
      if (now - s.last - 10 > s.longest) {
        s.longest = now - s.last - 10
        s.from = s.last - t0
      }
      s.last = now
      if (s.on) setTimeout(tick, 10)
    }
    setTimeout(tick, 10)
    return () => ((s.on = false), { hold: s.longest, holdFrom: s.from })
  }
  const count = (selector) => document.querySelectorAll(selector).length
  // the import's share and the list's rows
  const importStep = () => {
    const fill = document.querySelector('[data-testid="import-progress-fill"]')
    return `${fill ? `import ${fill.style.width}` : 'no import'}, ${count('tr[data-report-id]')} rows`
  }
  // the print build's share, the rows drawn, and whether Print is enabled
  const printStep = () => {
    const bar = document.querySelector('[data-testid="pdf-progress"]')
    const print = document.querySelector('[data-testid="pdf-print"]')
    return `${bar ? `built ${bar.getAttribute('aria-valuenow')}%` : 'no bar'}, ${count('[data-testid="pdf-trade-row"]')} rows, print ${print && !print.disabled ? 'on' : 'off'}`
  }
  function listReads() {
    const r = { longest: 0, count: 0, on: true }
    const query = 'SELECT id, name, created_at FROM reports ORDER BY created_at DESC'
    const done = (async () => {
      while (r.on) {
        const t0 = performance.now()
        await sql('select', { query, values: [] })
        r.longest = Math.max(r.longest, performance.now() - t0)
        r.count += 1
        await wait(100)
      }
    })()
    return async () => ((r.on = false), await done, r)
  }
  const figured = (name) => () =>
    [...document.querySelectorAll('tr[data-report-id]')].some(
      (tr) =>
        tr.querySelector('[data-testid="report-name"]')?.textContent.trim() === name &&
        !['—', '…', ''].includes(tr.querySelector('td[data-col="stab"]')?.textContent.trim() ?? ''),
    )
  async function timedImport(report) {
    picked = [report.path]
    const gaps = frameGaps(importStep)
    const holds = taskHolds()
    const reads = listReads()
    const t0 = performance.now()
    ;(await element('[data-testid="import-html"]')).click()
    await until(figured(report.name))
    const ms = performance.now() - t0
    await wait(500)
    return { deals: report.deals, name: report.name, ...gaps(), ...holds(), reads: await reads(), ms }
  }
  async function timedOpen(click, done, where) {
    const gaps = frameGaps(where)
    const t0 = performance.now()
    click()
    await until(done, 600)
    const ms = performance.now() - t0
    await wait(300)
    return { ms, ...gaps() }
  }
  async function timedPrint(report) {
    const printed = await timedOpen(
      () => document.querySelector('[data-testid="dash-export-pdf"]').click(),
      () => {
        const print = document.querySelector('[data-testid="pdf-print"]')
        return print && !print.disabled && count('[data-testid="pdf-trade-row"]') === report.trades
      },
      printStep,
    )
    document.querySelector('[data-testid="pdf-close"]').click()
    await until(() => !document.querySelector('[data-testid="pdf-report"]'))
    return printed
  }
  // A backtest's dashboard opened from the list by its name, an Apply that turns lot
  // normalisation on, then each tab opened from the overview; the dashboard is left at the end.
  async function dashboardSteps(name, tabDone) {
    const steps = { open: null, apply: null, tabs: {} }
    const named = () => [...document.querySelectorAll('[data-testid="report-name"]')].find((e) => e.textContent.trim() === name)
    await until(named)
    steps.open = await timedOpen(() => named().click(), () => document.querySelector('[data-testid="ov-net"]'))
    document.querySelector('[data-testid="dash-settings"]').click()
    const normalize = await element('[data-testid="am-normalize"]')
    if (!normalize.checked) normalize.click()
    const before = document.querySelector('[data-testid="ov-net"]').textContent
    steps.apply = await timedOpen(() => document.querySelector('[data-testid="am-apply"]').click(), () => document.querySelector('[data-testid="ov-net"]')?.textContent !== before)
    for (const key of Object.keys(tabDone)) {
      steps.tabs[key] = await timedOpen(() => document.querySelector(`[data-tab="${key}"]`).click(), () => document.querySelector(tabDone[key]))
      document.querySelector('[data-tab="overview"]').click()
      await element('[data-testid="ov-net"]')
    }
    // lot normalisation off again, so that each round starts alike
    document.querySelector('[data-testid="dash-settings"]').click()
    ;(await element('[data-testid="am-normalize"]')).click()
    const normalized = document.querySelector('[data-testid="ov-net"]').textContent
    document.querySelector('[data-testid="am-apply"]').click()
    await until(() => document.querySelector('[data-testid="ov-net"]')?.textContent !== normalized)
    document.querySelector('[data-testid="dash-back"]').click()
    await element('[data-testid="report-name"]')
    return steps
  }
  async function longSteps(first) {
    await sql('batch', { statements: setup.long.statements })
    ;(await element('[data-testid="topnav"] [data-section="portfolios"]')).click()
    await wait(300)
    ;(await element('[data-testid="topnav"] [data-section="backtests"]')).click()
    await until(figured(setup.long.name), 3600)
    await wait(1000)
    const tabDone = { equity: '[data-testid="dash-equity"] [data-testid="equity-chart"]:not([aria-busy="true"]) canvas', trades: '[data-testid="tl-row"]' }
    const steps = { short: [], long: [] }
    for (let i = 0; i < 3; i += 1) {
      steps.short.push(await dashboardSteps(first.name, tabDone))
      steps.long.push(await dashboardSteps(setup.long.name, tabDone))
    }
    return steps
  }
  async function run() {
    const result = { imports: [], opens: [], tabs: {}, prints: [], dealsRead: [], long: null }
    ;(await element('[data-testid="topnav"] [data-section="backtests"]')).click()
    // the empty list drawn and settled before the first import
    await element('[data-testid="bts-empty"]')
    await wait(1000)
    if (setup.firstOnly) {
      result.imports.push(await timedImport(setup.reports[0]))
      await call('plugin:fs|write_text_file', { path: setup.out, data: JSON.stringify(result) })
      return
    }
    for (const report of setup.reports) {
      result.imports.push(await timedImport(report))
      if (report !== setup.reports[0]) {
        const [{ id }] = await sql('select', { query: 'SELECT id FROM reports WHERE name = $1', values: [report.name] })
        await sql('execute', { query: 'DELETE FROM reports WHERE id = $1', values: [id] })
      }
    }
    ;(await element('[data-testid="topnav"] [data-section="portfolios"]')).click()
    await wait(300)
    ;(await element('[data-testid="topnav"] [data-section="backtests"]')).click()
    const first = setup.reports[0]
    await until(figured(first.name))
    const [{ id }] = await sql('select', { query: 'SELECT id FROM reports WHERE name = $1', values: [first.name] })
    // each tab is done when its content is drawn: a chart's canvas, the first row, the matrix
    const tabDone = setup.tabs
      ? {
          equity: '[data-testid="dash-equity"] [data-testid="equity-chart"]:not([aria-busy="true"]) canvas',
          trades: '[data-testid="tl-row"]',
          ta: '[data-testid="ta-card"] canvas',
          corr: '[data-testid="corr-matrix"], [data-testid="corr-empty"]',
          mc: '[data-testid="mc-run"]',
        }
      : {}
    for (const key of Object.keys(tabDone)) result.tabs[key] = []
    for (let i = 0; i < 3; i += 1) {
      result.opens.push(await timedOpen(() => document.querySelector('[data-testid="report-name"]').click(), () => document.querySelector('[data-testid="ov-net"]')))
      for (const key of Object.keys(tabDone)) {
        result.tabs[key].push(await timedOpen(() => document.querySelector(`[data-tab="${key}"]`).click(), () => document.querySelector(tabDone[key])))
        document.querySelector('[data-tab="overview"]').click()
        await element('[data-testid="ov-net"]')
      }
      // the printable report is built when its list holds every trade; it opens once the
      // dashboard's own drawing has settled
      if (setup.print) {
        await wait(1000)
        result.prints.push(await timedPrint(first))
      }
      document.querySelector('[data-testid="dash-back"]').click()
      await element('[data-testid="report-name"]')
      const t0 = performance.now()
      await sql('select', { query: setup.dealsQuery, values: [id], arrays: true })
      result.dealsRead.push(performance.now() - t0)
    }
    if (setup.long) result.long = await longSteps(first)
    await call('plugin:fs|write_text_file', { path: setup.out, data: JSON.stringify(result) })
  }
  run().catch((e) =>
    call('plugin:fs|write_text_file', { path: setup.out, data: JSON.stringify({ error: String(e && e.message ? e.message : e) }) }),
  )
})()
