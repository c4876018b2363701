// Runs the end-to-end files one after another, each in a node test process of its own with a time
// limit per test and per file: a file that passes its limit is ended with everything it started in
// its process group, and named. Prints the longest files at the end; with LRV_E2E_TIMES set, also
// writes them there (one "seconds name outcome" line per file, longest first).
//
//   node e2e/run.mjs [file...]     (every e2e/*.test.mjs when none is given)
import { spawn } from 'node:child_process'
import { readdirSync, writeFileSync } from 'node:fs'
import { basename, dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const testLimit = Number(process.env.LRV_E2E_TEST_LIMIT_S ?? 480)
const fileLimit = Number(process.env.LRV_E2E_FILE_LIMIT_S ?? 1200)

const files = process.argv.length > 2
  ? process.argv.slice(2)
  : readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => join(here, f))

// A runner started from inside a node test (the harness's own test) starts its files as top-level runs.
const { NODE_TEST_CONTEXT: _context, ...ownEnv } = process.env

// One file's run: its outcome ("ok", "FAILED" or "PASSED ITS LIMIT") and its time in seconds.
function runFile(file) {
  const began = Date.now()
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test', `--test-timeout=${testLimit * 1000}`, file], {
      env: ownEnv,
      stdio: 'inherit',
      detached: true,
    })
    current = child.pid
    let overran = false
    const timer = setTimeout(() => {
      overran = true
      console.error(`== ${basename(file)} passed its limit of ${fileLimit} s: ended with what it started`)
      try {
        process.kill(-child.pid, 'SIGKILL')
      } catch {
        // the group has ended meanwhile
      }
    }, fileLimit * 1000)
    child.on('exit', (code) => {
      clearTimeout(timer)
      const outcome = overran ? 'PASSED ITS LIMIT' : code === 0 ? 'ok' : 'FAILED'
      resolve({ name: basename(file), outcome, seconds: (Date.now() - began) / 1000 })
    })
  })
}

// An ended run ends the file under way with what it started, as those run in groups of their own.
let current = null
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    if (current) {
      try {
        process.kill(-current, 'SIGKILL')
      } catch {
        // ended meanwhile
      }
    }
    process.exit(1)
  })
}

const results = []
for (const file of files) results.push(await runFile(file))

const longest = [...results].sort((a, b) => b.seconds - a.seconds)
const lines = longest.map((r) => `${r.seconds.toFixed(1).padStart(7)} s  ${r.name}  ${r.outcome}`)
console.log('== longest end-to-end files')
console.log(lines.slice(0, 10).join('\n'))
if (process.env.LRV_E2E_TIMES) writeFileSync(process.env.LRV_E2E_TIMES, lines.join('\n') + '\n')
const failed = results.filter((r) => r.outcome !== 'ok')
if (failed.length) console.error(`== failed: ${failed.map((r) => `${r.name} (${r.outcome})`).join(', ')}`)
process.exit(failed.length ? 1 : 0)
