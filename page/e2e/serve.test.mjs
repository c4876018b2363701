import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { launchBrowser, startServe } from './harness.mjs'

let serve
let browser

before(async () => {
  serve = await startServe()
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  await serve?.stop()
})

test('the page loads and shows the version that came through the bridge', async () => {
  const page = await browser.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.goto(serve.address)
  await page.getByTestId('version').waitFor({ timeout: 15000 })
  assert.equal(await page.getByTestId('version').textContent(), 'v0.2.6')
  assert.equal(new URL(page.url()).hash, '', 'the token leaves the address bar')
  assert.deepEqual(errors, [])
  await page.close()
})

test('a second tab on the address the first one shows, which carries no token, is told to open the printed address, with no restart claimed', async () => {
  const context = await browser.newContext()
  try {
    const first = await context.newPage()
    await first.goto(serve.address)
    await first.getByTestId('version').waitFor({ timeout: 15000 })
    const second = await context.newPage()
    await second.goto(first.url())
    const words = second.getByTestId('start-refused')
    await words.waitFor({ timeout: 15000 })
    assert.equal(await words.textContent(), 'Open the page from the address the program printed.')
  } finally {
    await context.close()
  }
})

test('a call without the token is refused with 403 and runs nothing', async () => {
  const page = await browser.newPage()
  await page.goto(serve.origin + '/')
  const status = await page.evaluate(async () => {
    const r = await fetch('/ipc/plugin%3Aapp%7Cversion', { method: 'POST', body: '{}' })
    return r.status
  })
  assert.equal(status, 403)
  await page.close()
})

test('calls from another origin are refused even with the token', async () => {
  const r = await fetch(`${serve.origin}/ipc/plugin%3Aapp%7Cversion`, {
    method: 'POST',
    headers: { 'X-Lrv-Token': serve.token, Origin: 'http://evil.example' },
    body: '{}',
  })
  assert.equal(r.status, 403)
  const ok = await fetch(`${serve.origin}/ipc/plugin%3Aapp%7Cversion`, {
    method: 'POST',
    headers: { 'X-Lrv-Token': serve.token },
    body: '{}',
  })
  assert.deepEqual(await ok.json(), { ok: true, value: '0.2.6' })
})

test('the page is served under a strict content security policy', async () => {
  const r = await fetch(serve.origin + '/')
  const csp = r.headers.get('content-security-policy') ?? ''
  assert.match(csp, /script-src 'self'/)
  assert.match(csp, /object-src 'none'/)
  assert.doesNotMatch(csp, /unsafe-eval/)
})

test('every font the style sheet names is served, and the modern style renders in Geist', async () => {
  const page = await browser.newPage()
  await page.goto(serve.address)
  await page.getByTestId('version').waitFor({ timeout: 15000 })
  const { fonts, families } = await page.evaluate(async () => {
    await document.fonts.ready
    const sheet = [...document.styleSheets].map((s) => [...s.cssRules].map((r) => r.cssText).join('\n')).join('\n')
    const urls = [...new Set([...sheet.matchAll(/url\("?(\/assets\/[^")]+\.woff2?)"?\)/g)].map((m) => m[1]))]
    const fonts = []
    for (const url of urls) {
      const r = await fetch(url)
      fonts.push({ url, status: r.status, type: r.headers.get('content-type'), bytes: (await r.arrayBuffer()).byteLength })
    }
    return { fonts, families: [...document.fonts].map((f) => f.family.replace(/"/g, '')) }
  })
  assert.equal(fonts.length, 38)
  for (const f of fonts) {
    assert.equal(f.status, 200, f.url)
    assert.ok(f.bytes > 1000, `${f.url} is a font, not the entry document`)
    assert.match(f.url, /^\/assets\/(geist-sans|geist-mono|instrument-serif)-[a-z0-9-]+-\d00-normal-[\w-]{8}\.woff2?$/)
  }
  assert.deepEqual([...new Set(families)].sort(), ['Geist Mono', 'Geist Sans', 'Instrument Serif'])

  // the glyphs on screen come from the packed faces, not a system font
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('DOM.enable')
  await cdp.send('CSS.enable')
  const { root } = await cdp.send('DOM.getDocument')
  const rendered = async (selector) => {
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
    return fonts
  }
  // the first element of the frame with text of its own, in the body font
  await page.evaluate(() => {
    const walker = document.createTreeWalker(document.getElementById('app'), NodeFilter.SHOW_TEXT)
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement
      if (/[A-Za-z]{3}/.test(n.textContent) && !getComputedStyle(el).fontFamily.includes('Mono')) {
        el.setAttribute('data-font-probe', '')
        return
      }
    }
  })
  const text = await rendered('[data-font-probe]')
  assert.ok(text.some((f) => f.isCustomFont && /^Geist/.test(f.familyName) && !/Mono/.test(f.familyName)), JSON.stringify(text))
  const version = await rendered('[data-testid="version"]')
  assert.ok(version.some((f) => f.isCustomFont && /Geist/.test(f.familyName)), JSON.stringify(version))
  await page.close()
})
