// The harness's bounds: a wait that never comes fails its test within its bound and names what it
// waited for, and a file that never ends is ended at its limit with what it started.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { startLoopbackCloud } from './loopbackCloud.mjs'
import { processAlive } from './fakeTerminal.mjs'
import { until, within } from './waits.mjs'

const here = dirname(fileURLToPath(import.meta.url))

// The time `body` takes to fail, with its error.
async function failure(body) {
  const began = Date.now()
  const error = await body().then(
    () => null,
    (e) => e,
  )
  assert.ok(error, 'the wait failed')
  return { error, ms: Date.now() - began }
}

test('a promise that never settles fails within its bound, naming what it waited for', async () => {
  const { error, ms } = await failure(() => within(new Promise(() => {}), 'the answer of nobody', 300))
  assert.match(error.message, /the answer of nobody/)
  assert.ok(ms >= 290 && ms < 5000, `${ms} ms`)
})

test('a condition that never holds fails within its bound, naming it', async () => {
  let asked = 0
  const { error, ms } = await failure(() => until(() => (asked++, false), 'a file that never comes', 300))
  assert.match(error.message, /a file that never comes/)
  assert.ok(asked > 1, 'asked again while it waited')
  assert.ok(ms >= 290 && ms < 5000, `${ms} ms`)
})

test('a request that never reaches the loopback cloud fails its wait, naming the request', async () => {
  const cloud = await startLoopbackCloud()
  try {
    const { error, ms } = await failure(() => cloud.arrived('GET', '/backtests', 1, 300))
    assert.match(error.message, /GET \/backtests/)
    assert.ok(ms < 5000, `${ms} ms`)
  } finally {
    await cloud.close()
  }
})

test('a file that never ends is ended at its limit with its own processes, and the run fails naming it', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'lrv-e2e-limit-'))
  const pidFile = join(dir, 'pid')
  try {
    const began = Date.now()
    const { code, output } = await new Promise((resolve) => {
      execFile(
        process.execPath,
        [join(here, 'run.mjs'), join(here, 'fixtures', 'hangs.mjs')],
        { env: { ...process.env, LRV_E2E_FILE_LIMIT_S: '2', LRV_HANG_PID_FILE: pidFile, LRV_E2E_TIMES: '' }, timeout: 60000 },
        (error, stdout, stderr) => resolve({ code: error?.code ?? 0, output: stdout + stderr }),
      )
    })
    assert.equal(code, 1, output)
    assert.match(output, /hangs\.mjs passed its limit of 2 s/)
    assert.ok(Date.now() - began < 30000, `${Date.now() - began} ms`)
    const pid = Number(readFileSync(pidFile, 'utf8'))
    await until(() => !processAlive(pid), `the hanging file's child ${pid} to be ended`, 5000)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
})
