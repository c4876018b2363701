// Self-update end to end: a copy of the program in a temporary folder checks a loopback update
// host at start, downloads the signed 0.2.7 (a small script that writes a marker), installs it in
// place of itself, and Restart runs it. A bad signature, a 204 answer and automatic updates
// switched off leave the program as it was.
import { after, afterEach, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { binary, launchBrowser, startServe } from './harness.mjs'
import { minisignKey, startUpdateHost } from './loopbackUpdates.mjs'
import { themeShots } from './pageSteps.mjs'
import { until } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const shots = join(here, '..', 'test-results')
const CHECK = '/updates/linux/x86_64/0.2.6'
const BANNER = 'Update 0.2.7 installed — restart the app to apply.'

// The "new version": writes a marker beside itself when it runs.
const newVersion = Buffer.from(`#!/bin/sh\necho restarted > "$(dirname "$0")/marker"\n${'#'.repeat(4000)}\n`)

let browser
let running = []

before(async () => {
  mkdirSync(shots, { recursive: true })
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
})

afterEach(async () => {
  for (const stop of running.reverse()) await stop()
  running = []
})

// A copy of the program in a folder of its own, started against `host` with the test key; the
// page opens on the settings page.
async function startCopy(host, key, storage = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'lrv-update-'))
  running.push(async () => rmSync(dir, { recursive: true, force: true }))
  const program = join(dir, 'lorvane-studio')
  copyFileSync(binary, program)
  chmodSync(program, 0o755)
  const serve = await startServe({ LRV_UPDATE_URL: host.updateUrl, LRV_UPDATE_PUBKEY: key.pubkey }, { program })
  running.push(() => serve.stop())
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } })
  running.push(() => context.close())
  const page = await context.newPage()
  await page.addInitScript((items) => {
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v)
  }, { 'lrv.section': 'settings', ...storage })
  await page.goto(serve.address)
  await page.getByTestId('updates-version').waitFor()
  return { dir, program, page }
}

async function startHost(options) {
  const host = await startUpdateHost(options)
  running.push(() => host.stop())
  return host
}

const waitForFile = (path) => until(() => existsSync(path), path)

const screenshot = (page, name) => themeShots(page, join(shots, `updates-${name}`))

test('a start installs the signed 0.2.7 with progress, and Restart runs it', async () => {
  const key = minisignKey()
  const host = await startHost({ version: '0.2.7', pkg: newVersion, signature: key.signature(newVersion, '0.2.7'), holdHalf: true })
  const { dir, program, page } = await startCopy(host, key)

  const downloading = page.getByTestId('updates-downloading').filter({ hasText: /Downloading… \d+%/ })
  await downloading.waitFor()
  const percent = Number(/(\d+)%/.exec(await downloading.textContent())[1])
  assert.ok(percent > 0 && percent < 100, `progress while the download runs: ${percent}%`)
  await screenshot(page, 'downloading')
  host.release()

  await page.getByTestId('update-banner-text').filter({ hasText: BANNER }).waitFor()
  await page.getByTestId('updates-restart').waitFor()
  assert.deepEqual(readFileSync(program), newVersion)
  assert.deepEqual(host.requests, [CHECK, '/pkg'])
  await screenshot(page, 'ready')

  await page.getByTestId('update-banner-restart').click()
  await waitForFile(join(dir, 'marker'))
  assert.equal(readFileSync(join(dir, 'marker'), 'utf8'), 'restarted\n')
})

test('a bad signature leaves the program byte-identical and shows the error', async () => {
  const key = minisignKey()
  const signedOther = Buffer.concat([newVersion, Buffer.from('#')])
  const host = await startHost({ version: '0.2.7', pkg: newVersion, signature: key.signature(signedOther, '0.2.7') })
  const { program, page } = await startCopy(host, key)

  const error = page.getByTestId('updates-error')
  await error.waitFor()
  assert.match(await error.textContent(), /signature does not match the downloaded file/)
  assert.equal(await page.getByTestId('update-banner').count(), 0)
  assert.ok(readFileSync(program).equals(readFileSync(binary)), 'the program file is unchanged')
  await screenshot(page, 'error')
})

test('a 204 answer changes nothing', async () => {
  const key = minisignKey()
  const host = await startHost()
  const { program, page } = await startCopy(host, key)

  await page.getByTestId('updates-up-to-date').waitFor()
  assert.equal(await page.getByTestId('updates-up-to-date').textContent(), 'You are on the latest version.')
  assert.deepEqual(host.requests, [CHECK])
  assert.equal(await page.getByTestId('update-banner').count(), 0)
  assert.ok(readFileSync(program).equals(readFileSync(binary)), 'the program file is unchanged')
})

test('"lrv.updates.auto" = "0" asks nothing at start', async () => {
  const key = minisignKey()
  const host = await startHost({ version: '0.2.7', pkg: newVersion, signature: key.signature(newVersion, '0.2.7') })
  const { program, page } = await startCopy(host, key, { 'lrv.updates.auto': '0' })

  assert.equal(await page.getByTestId('updates-auto').isChecked(), false)
  // A check asked for by hand is the first request the host sees.
  await page.getByTestId('updates-check').click()
  await page.getByTestId('updates-found').waitFor()
  assert.equal(await page.getByTestId('updates-found').textContent(), 'Version 0.2.7 available')
  assert.equal(await page.getByTestId('updates-notes').textContent(), 'Faster imports.')
  assert.deepEqual(host.requests, [CHECK])
  assert.ok(readFileSync(program).equals(readFileSync(binary)), 'nothing is installed without Install')
  await screenshot(page, 'available')
})
