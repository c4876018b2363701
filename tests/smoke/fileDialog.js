// Runs inside the real window (LRV_TEST_SCRIPT): asks for the report import's native file dialog
// from the Backtests page, whose buttons and filter the smoke test reads from the window's log.
(function () {
  if (window.top !== window || !location.href.startsWith('lrv://')) return;
  const wait = (ms) => new Promise((r) => setTimeout(r, ms));
  async function element(selector, seconds = 30) {
    for (let i = 0; i < seconds * 10; i += 1) {
      const found = document.querySelector(selector);
      if (found) return found;
      await wait(100);
    }
    throw new Error(`${selector} never appeared`);
  }
  async function run() {
    ;(await element('[data-testid="topnav"] [data-section="backtests"]')).click()
    ;(await element('[data-testid="import-html"]:not([disabled])')).click()
  }
  run().catch((e) => console.error(`smoke file dialog: ${e && e.message ? e.message : e}`))
})();
