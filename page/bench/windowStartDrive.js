// Runs inside the real window (LRV_TEST_SCRIPT) for bench/windowStart.bench.mjs. On the seeding
// start it writes the library through the SQL service and opens the backtest list for the next
// starts; on a timed start it notes when the list's first rows are drawn, from the page's load,
// beside when the page's scripts had run. Writes what it did to the file named below.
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
  async function seed() {
    const db = await call('plugin:sql|load', { db: 'sqlite:lrv.db' })
    for (const [query, values] of setup.seedStatements) await call('plugin:sql|execute', { db, query, values })
    localStorage.setItem('lrv.section', 'backtests')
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
  if (setup.seed) seed().catch(failed)
  else timeFirstRows()
})()
