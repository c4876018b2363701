// A page build with nothing changed since the last one keeps the built page: no type check and no
// bundle run again, so a second scripts/run starts in seconds.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { statSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const script = join(here, '..', '..', 'scripts', 'build-page')
const built = join(here, '..', 'dist', 'index.html')

test('a second page build with nothing changed keeps the built page', () => {
  // the test run has built the page already; a build left over from elsewhere is made current here
  execFileSync(script, { encoding: 'utf8', timeout: 600000 })
  const before = statSync(built).mtimeMs
  const out = execFileSync(script, { encoding: 'utf8', timeout: 60000 })
  assert.match(out, /unchanged since its last build: kept/)
  assert.equal(statSync(built).mtimeMs, before, 'the built page was written again')
})
