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
