// Runs inside the real window (LRV_TEST_SCRIPT) for bench/windowStart.bench.mjs. On the seeding
// start it writes the library through the SQL service and opens the given section for the next
// starts; on a timed start it notes when the list's first rows are drawn, from the page's load,
// beside when the page's scripts had run; on a fill start it times the list's figure fill. Writes
// what it did to the file named below.
(function () {
  if (window.top !== window || !location.href.startsWith('lrv://')) return
  const setup = JSON.parse('@SETUP@')
  const bridge = window.webkit.messageHandlers.lrv
  async function call(name, args) {
    const reply = JSON.parse(await bridge.postMessage(JSON.stringify({ name, args })))
    if (!reply.ok) throw new Error(reply.error)
    return reply.value
  }
  const done = (result) => call('plugin:fs|write_text_file', { path: setup.out, data: JSON.stringify(result) })
  const failed = (e) => done({ error: String(e && e.message ? e.message : e) })
  const wait = (ms) => new Promise((r) => setTimeout(r, ms))
  async function until(test) {
    for (let i = 0; i < 20 * 600; i += 1) {
      if (test()) return
      await wait(50)
    }
    throw new Error(`waited in vain for ${test}`)
  }
  async function seed() {
    const db = await call('plugin:sql|load', { db: 'sqlite:lrv.db' })
    for (const [query, values] of setup.seedStatements) await call('plugin:sql|execute', { db, query, values })
    localStorage.setItem('lrv.section', setup.section)
    // the storage is written out a while after
    await new Promise((r) => setTimeout(r, 2000))
    await done({ seeded: true })
  }
  function timeFirstRows() {
    const contentLoaded = performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd ?? 0
    const drawn = (late) =>
      requestAnimationFrame(() => {
        void done({ first: performance.now(), contentLoaded, late }).catch(failed)
      })
    if (document.querySelector('tr[data-report-id]')) return drawn(true)
    const seen = new MutationObserver(() => {
      if (!document.querySelector('tr[data-report-id]')) return
      seen.disconnect()
      drawn(false)
    })
    seen.observe(document, { childList: true, subtree: true })
    setTimeout(() => void failed(`no rows after 60 s; the page shows ${document.querySelector('[data-section].active, [aria-current]')?.outerHTML.slice(0, 200) ?? 'no section'}`), 60_000)
  }
  // Each round: the figures cleared while another section shows, then the list opened and timed
  // until every backtest's figures are stored and the drawn rows show them, with the longest frame
  // gap meanwhile. Then the anchor: one backtest's deals read with the fill's select as arrays and
  // summed, the least of five.
  async function timeFills() {
    const db = await call('plugin:sql|load', { db: 'sqlite:lrv.db' })
    const select = (query, values = []) => call('plugin:sql|select', { db, query, values })
    const nav = (section) => document.querySelector(`.topnav [data-section="${section}"]`)
    await until(() => nav('backtests'))
    const rounds = []
    for (let i = 0; i < setup.rounds; i++) {
      nav('portfolios').click()
      await call('plugin:sql|execute', { db, query: 'UPDATE reports SET list_stats = NULL', values: [] })
      await wait(300)
      const stall = { longest: 0, last: performance.now(), on: true }
      const frame = (now) => {
        stall.longest = Math.max(stall.longest, now - stall.last)
        stall.last = now
        if (stall.on) requestAnimationFrame(frame)
      }
      requestAnimationFrame(frame)
      const start = performance.now()
      nav('backtests').click()
      for (;;) {
        const [{ n }] = await select('SELECT COUNT(*) AS n FROM reports WHERE list_stats IS NULL')
        if (n === 0) break
        // seldom, so that the asking does not slow the fill it times
        await wait(250)
      }
      const stab = () => [...document.querySelectorAll('td[data-col="stab"]')]
      await until(() => stab().length > 0 && stab().every((c) => !['—', '…'].includes(c.textContent.trim())))
      const ms = performance.now() - start
      stall.on = false
      rounds.push({ ms, gap: Math.max(stall.longest, performance.now() - stall.last) })
    }
    const [{ id }] = await select('SELECT MIN(id) AS id FROM reports')
    let anchor = Infinity
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now()
      const answer = await call('plugin:sql|select', { db, query: setup.dealsQuery, values: [id, 10000], arrays: true })
      const at = answer.columns.indexOf('profit')
      let sum = 0
      for (const r of answer.rows) sum += r[at]
      anchor = Math.min(anchor, performance.now() - t0 + (Number.isNaN(sum) ? 1 : 0))
    }
    await done({ rounds, anchor })
  }
  if (setup.seed) seed().catch(failed)
  else if (setup.fill) timeFills().catch(failed)
  else timeFirstRows()
})()
