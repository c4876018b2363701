// A library file with a damaged page: at the next start the frame's status line and the backtest
// list name the damage, the file and its copy, and nothing is written into the file.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import Database from 'better-sqlite3'
import { launchBrowser, startServe } from './harness.mjs'
import { openApp, sectionButton, sqlExecute } from './pageSteps.mjs'

let browser

before(async () => {
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
})

test('a damaged library is named at start and on the backtest list with its copy, and is left as it was', async () => {
  const home = mkdtempSync(join(tmpdir(), 'lrv-e2e-damaged-'))
  const file = join(home, 'config', 'com.lorvane.studio', 'lrv.db')
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 } })
  try {
    const first = await startServe({}, { home })
    try {
      const { page } = await openApp(context, first)
      await sqlExecute(page, "INSERT INTO reports (id, created_at, source, platform, stats_json) VALUES (1, 0, 'tester', 'mt5', '{}')")
      await sqlExecute(
        page,
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO deals (report_id, seq, time_ms, symbol, comment) SELECT 1, i, i * 60000, 'EURUSD', printf('deal %040d', i) FROM n",
      )
      await page.close()
    } finally {
      await first.stop()
    }
    const raw = new Database(file)
    raw.pragma('wal_checkpoint(TRUNCATE)')
    const root = raw.prepare("SELECT rootpage FROM sqlite_master WHERE name = 'deals'").get().rootpage
    const pageSize = raw.pragma('page_size', { simple: true })
    raw.close()
    const bytes = readFileSync(file)
    bytes.fill(0xff, (root - 1) * pageSize, (root - 1) * pageSize + 12)
    writeFileSync(file, bytes)

    const second = await startServe({}, { home })
    try {
      const { page, errors } = await openApp(context, second)
      const atStart = page.getByTestId('start-status')
      await atStart.waitFor()
      const said = await atStart.textContent()
      assert.ok(said.trim().startsWith(`Database error: the database ${file} is damaged (`), said)
      assert.match(said, /a copy of it is at \S+\.db\. Close the program/)
      await sectionButton(page, 'backtests').click()
      const line = page.getByTestId('bts-status-line')
      await line.waitFor()
      const text = await line.textContent()
      assert.ok(text.trim().startsWith(`Database error: the database ${file} is damaged (`), text)
      const copy = /a copy of it is at (\S+\.db)\. Close the program/.exec(text)?.[1]
      assert.ok(copy && existsSync(copy), text)
      assert.equal(await line.getAttribute('data-failed'), 'true')
      assert.equal(await page.locator('tr[data-report-id]').count(), 0)
      assert.deepEqual(readFileSync(copy), bytes)
      assert.deepEqual(readFileSync(file), bytes)
      assert.deepEqual(errors, [])
    } finally {
      await second.stop()
    }
    assert.deepEqual(readFileSync(file), bytes)
  } finally {
    await context.close()
    rmSync(home, { recursive: true, force: true })
  }
})
