// The host services' scripts in serve mode: alert and confirm through the
// in-page dialog stand-in, and links that open a new window go to the opener.
//
// How a test answers a dialog in serve mode: the stand-in shows
// [data-lrv-dialog="message" | "confirm" | "open" | "save"]; click
// [data-lrv-dialog-answer="yes" | "no" | "ok" | "cancel"] inside it. For open
// and save, first fill [data-lrv-dialog-input] with the path (one per line
// when several files may be picked).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, startServe } from './harness.mjs'
import { until } from './waits.mjs'

let serve
let browser
let fakeBin
const openedLog = () => join(fakeBin, 'opened.txt')

before(async () => {
  // A stand-in xdg-open that records what it was asked to open.
  fakeBin = mkdtempSync(join(tmpdir(), 'lrv-e2e-bin-'))
  writeFileSync(join(fakeBin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog()}'\n`)
  chmodSync(join(fakeBin, 'xdg-open'), 0o755)
  serve = await startServe({
    PATH: `${fakeBin}:${process.env.PATH}`,
    LRV_CLOUD_URL: 'http://127.0.0.1:9/api/studio',
  })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
  await serve?.stop()
  rmSync(fakeBin, { recursive: true, force: true })
})

async function openPage() {
  const page = await browser.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.goto(serve.address)
  return { page, errors }
}


test('the services scripts run before the page and carry the cloud address', async () => {
  const { page, errors } = await openPage()
  const seen = await page.evaluate(() => ({
    standIn: typeof window.__lrvDialogs,
    cloud: window.__lrvCloudBase,
    firstScript: document.head.querySelector('script')?.getAttribute('src'),
  }))
  assert.deepEqual(seen, { standIn: 'object', cloud: 'http://127.0.0.1:9/api/studio', firstScript: '/lrv-init.js' })
  assert.deepEqual(errors, [])
  await page.close()
})

test('confirm answered no leaves the pending action undone; yes lets it run', async () => {
  const { page } = await openPage()
  const ask = () =>
    page.evaluate(() => {
      window.__deleted = false
      window.__answer = undefined
      const pending = confirm('Delete 2 backtests?')
      window.__returnedPromise = pending instanceof Promise
      pending.then((ok) => {
        window.__answer = ok
        if (ok) window.__deleted = true
      })
    })
  await ask()
  const box = page.locator('[data-lrv-dialog="confirm"]')
  await box.waitFor()
  assert.equal(await box.locator('[data-lrv-dialog-message]').textContent(), 'Delete 2 backtests?')
  // Nothing happens before the user answers.
  assert.equal(await page.evaluate(() => window.__answer), undefined)
  await box.locator('[data-lrv-dialog-answer="no"]').click()
  await page.waitForFunction(() => window.__answer === false)
  assert.equal(await page.evaluate(() => window.__deleted), false)
  assert.equal(await page.evaluate(() => window.__returnedPromise), true)
  assert.equal(await box.count(), 0)

  await ask()
  await page.locator('[data-lrv-dialog="confirm"] [data-lrv-dialog-answer="yes"]').click()
  await page.waitForFunction(() => window.__answer === true)
  assert.equal(await page.evaluate(() => window.__deleted), true)
  await page.close()
})

test('alert shows its text and the page goes on at once', async () => {
  const { page } = await openPage()
  const after = await page.evaluate(() => {
    const result = alert('Import finished')
    return { result: result === undefined, ranOn: true, shown: document.querySelectorAll('[data-lrv-dialog]').length }
  })
  assert.deepEqual(after, { result: true, ranOn: true, shown: 1 })
  const box = page.locator('[data-lrv-dialog="message"]')
  assert.equal(await box.locator('[data-lrv-dialog-message]').textContent(), 'Import finished')
  await box.locator('[data-lrv-dialog-answer="ok"]').click()
  assert.equal(await box.count(), 0)
  await page.close()
})

test('a link with target _blank goes to the opener, not the web view', async () => {
  const { page } = await openPage()
  const popups = []
  page.on('popup', (p) => popups.push(p.url()))
  await page.evaluate(() => {
    for (const [id, href, target] of [
      ['blank', 'https://cloud.lorvane.example/welcome', '_blank'],
      ['plain', 'https://cloud.lorvane.example/plain', ''],
      ['mail', 'mailto:support@lorvane.example', '_blank'],
    ]) {
      const a = document.createElement('a')
      a.id = id
      a.href = href
      if (target) a.target = target
      a.textContent = id
      a.style.cssText = 'display:block;position:relative;z-index:10'
      document.body.prepend(a)
    }
  })
  const url = page.url()
  await page.click('#blank')
  await until(() => existsSync(openedLog()), 'the opener')
  await page.click('#plain', { modifiers: ['Control'] })
  await page.click('#mail')
  await until(() => readFileSync(openedLog(), 'utf8').split('\n').length >= 4, 'three opened addresses')
  assert.deepEqual(readFileSync(openedLog(), 'utf8').split('\n').filter(Boolean).sort(), [
    'https://cloud.lorvane.example/plain',
    'https://cloud.lorvane.example/welcome',
    'mailto:support@lorvane.example',
  ])
  await new Promise((r) => setTimeout(r, 300))
  assert.deepEqual(popups, [])
  assert.equal(page.url(), url)
  await page.close()
})

test('a test picks files through the open stand-in', async () => {
  const { page } = await openPage()
  const picked = page.evaluate(() => window.__lrvDialogs.open({ options: { multiple: true } }))
  const box = page.locator('[data-lrv-dialog="open"]')
  const docs = join(serve.home, 'Documents')
  await box.locator('[data-lrv-dialog-input]').fill(`${join(docs, 'a.html')}\n${join(docs, 'b.htm')}\n`)
  await box.locator('[data-lrv-dialog-answer="ok"]').click()
  assert.deepEqual(await picked, [join(docs, 'a.html'), join(docs, 'b.htm')])
  // Serve mode has no trusted dialog: a hidden folder of the home, or anywhere outside it, is no pick.
  for (const path of [join(serve.home, '.ssh', 'id_canary'), '/etc/passwd']) {
    const refused = page.evaluate(() => window.__lrvDialogs.open({ options: {} }).then(String, String))
    await box.locator('[data-lrv-dialog-input]').fill(path)
    await box.locator('[data-lrv-dialog-answer="ok"]').click()
    assert.equal(
      await refused,
      `the dialog cannot pick ${path}: serve mode picks only paths in the home folder, outside hidden folders and the program's data`,
    )
  }
  const cancelled = page.evaluate(() => window.__lrvDialogs.save({ options: { defaultPath: 'x.csv' } }))
  await page.locator('[data-lrv-dialog="save"] [data-lrv-dialog-answer="cancel"]').click()
  assert.equal(await cancelled, null)
  await page.close()
})

test('a host command outside the grants is refused through serve mode too', async () => {
  const r = await fetch(`${serve.origin}/ipc/${encodeURIComponent('plugin:fs|copy_file')}`, {
    method: 'POST',
    headers: { 'X-Lrv-Token': serve.token },
    body: JSON.stringify({ fromPath: '/etc/passwd', toPath: '/tmp/x' }),
  })
  assert.deepEqual(await r.json(), { ok: false, error: 'Command plugin:fs|copy_file not allowed by ACL' })
})
