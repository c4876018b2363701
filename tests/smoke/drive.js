// Runs inside the real window (LRV_TEST_SCRIPT): opens the stored backtest's equity chart, its
// Monte Carlo, the correlation tab and its printable report in both themes, and prints the report; on the smoke test's
// go-ahead it then asks to delete the backtest, which the window asks natively. After each step it
// writes what the charts' canvases hold to the folder named below (in Documents) and waits there
// for the smoke test's go-ahead, so the test can take its screenshot first.
(function () {
  if (window.top !== window || !location.href.startsWith('lrv://')) return;
  const out = '@OUT@';
  const bridge = window.webkit.messageHandlers.lrv;
  async function call(name, args) {
    const reply = JSON.parse(await bridge.postMessage(JSON.stringify({ name, args })));
    if (!reply.ok) throw new Error(reply.error);
    return reply.value;
  }
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  async function element(selector, seconds = 30) {
    for (let i = 0; i < seconds * 10; i += 1) {
      const found = document.querySelector(selector);
      if (found) return found;
      await wait(100);
    }
    throw new Error(`${selector} never appeared`);
  }
  // Pixels that are not transparent, and how many colours they take, per canvas.
  function canvases(selector) {
    return [...document.querySelectorAll(`${selector} canvas`)].map((c) => {
      const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
      let drawn = 0
      const colours = new Set()
      for (let i = 0; i < px.length; i += 4) {
        if (px[i + 3] === 0) continue
        drawn += 1
        colours.add((px[i] >> 4) * 256 + (px[i + 1] >> 4) * 16 + (px[i + 2] >> 4))
      }
      return { width: c.width, height: c.height, drawn, colours: colours.size }
    })
  }
  async function step(name, selector, count) {
    for (let i = 0; i < 100; i += 1) {
      const found = canvases(selector)
      if (found.length >= count && found.every((c) => c.drawn > 0)) break
      await wait(100)
    }
    await wait(400)
    const found = { step: name, theme: document.documentElement.dataset.theme, lang: navigator.language, canvases: canvases(selector) }
    await call('plugin:fs|write_text_file', { path: `${out}/${name}.json`, data: JSON.stringify(found) })
    for (let i = 0; i < 600; i += 1) {
      if (await call('plugin:fs|exists', { path: `${out}/${name}.go` })) return
      await wait(100)
    }
    throw new Error(`no go-ahead after ${name}`)
  }
  async function theme(wanted) {
    for (let i = 0; i < 3 && document.documentElement.dataset.theme !== wanted; i += 1) {
      document.querySelector('[data-testid="theme-toggle"]').click()
      await wait(300)
    }
  }
  async function run() {
    await element('[data-testid="topnav"]')
    await theme('dark')
    ;(await element('[data-testid="topnav"] [data-section="backtests"]')).click()
    ;(await element('[data-testid="report-name"]')).click()
    await element('[data-testid="ov-net"]')
    ;(await element('[data-tab="equity"]')).click()
    await element('[data-testid="equity-chart"]')
    await step('equity-dark', '[data-testid="equity-chart"]', 1)
    await theme('light')
    await step('equity-light', '[data-testid="equity-chart"]', 1)
    ;(await element('[data-tab="mc"]')).click()
    ;(await element('[data-testid="mc-run"]')).click()
    await element('[data-testid="mc-tiles"]', 60)
    await step('mc-light', '[data-testid="monte-carlo"]', 3)
    await theme('dark')
    await step('mc-dark', '[data-testid="monte-carlo"]', 3)
    // the correlation tab's answer comes from the page's worker, which the window loads as its own script
    ;(await element('[data-tab="corr"]')).click()
    const answered = await element('[data-testid="correlation"], [data-testid="corr-empty"], [data-testid="corr-failed"]')
    if (answered.dataset.testid === 'corr-failed') throw new Error(`the page's worker failed: ${answered.textContent}`)
    ;(await element('[data-testid="dash-export-pdf"]')).click()
    await element('[data-testid="pdf-report"]')
    await step('pdf', '[data-testid="pdf-report"]', 7)
    // the print button answers once the report's list of trades is built
    ;(await element('[data-testid="pdf-print"]:not([disabled])')).click()
    for (let i = 0; i < 1200 && !(await call('plugin:fs|exists', { path: `${out}/delete.go` })); i += 1) await wait(100)
    ;(await element('[data-testid="pdf-close"]')).click()
    ;(await element('[data-testid="topnav"] [data-section="backtests"]')).click()
    ;(await element('[data-testid="report-name"]')).closest('tr').querySelector('input[type="checkbox"]').click()
    ;(await element('[data-testid="bts-delete"]')).click()
  }
  run().catch((e) => console.error(`smoke drive: ${e && e.message ? e.message : e}`))
})();
