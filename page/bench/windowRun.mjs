// One start of the real window (WebKitGTK under Xvfb) on the given home and folders, driven by a
// test script (LRV_TEST_SCRIPT) that writes what it measured as JSON to `out`; answers that JSON
// and ends the window.
import { spawn } from 'node:child_process'
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { binary } from '../e2e/harness.mjs'

export const renderers = {
  // WebKit names no GL renderer to the page ("Apple GPU"); under Xvfb the GL is Mesa's software one
  default: { label: 'default painting (Skia on GL, here Xvfb software GL)', env: {} },
  cpu: { label: 'CPU painting', env: { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1' } },
}

// The renderers LRV_BENCH_RENDERERS names (some of "default,cpu"), both by default.
export function chosenRenderers() {
  return (process.env.LRV_BENCH_RENDERERS ?? 'default,cpu').split(',').filter((r) => renderers[r])
}

// `shaderCache`: the folder where Mesa keeps the shaders it compiled, shared by the starts that name
// it as a desktop's own cache is; without one, each start compiles them anew in its fresh cache.
export async function runWindow({ home, runHome, appdata, drive, out, env = {}, timeoutMs = 3_600_000, shaderCache = null }) {
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', binary], {
    env: {
      ...process.env,
      ...env,
      HOME: home,
      XDG_CONFIG_HOME: join(runHome, 'config'),
      XDG_DATA_HOME: join(runHome, 'data'),
      XDG_CACHE_HOME: join(runHome, 'cache'),
      APPDATA: appdata,
      LRV_FEED_URL: 'http://127.0.0.1:1',
      LRV_CLOUD_URL: 'http://127.0.0.1:1/api/studio',
      LRV_UPDATE_URL: 'http://127.0.0.1:1/api/studio/updates/{{target}}/{{arch}}/{{current_version}}',
      LRV_TEST_SCRIPT: drive,
      ...(shaderCache ? { MESA_SHADER_CACHE_DIR: shaderCache } : {}),
    },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  })
  let log = ''
  child.stdout.on('data', (d) => (log += d))
  child.stderr.on('data', (d) => (log += d))
  try {
    const start = Date.now()
    while (!existsSync(out)) {
      if (child.exitCode !== null) throw new Error(`the window ended early:\n${log.slice(-2000)}`)
      if (Date.now() - start > timeoutMs) throw new Error('the window bench did not finish')
      await new Promise((r) => setTimeout(r, 200))
    }
    await new Promise((r) => setTimeout(r, 200))
    const result = JSON.parse(readFileSync(out, 'utf8'))
    if (result.error) throw new Error(`the drive failed: ${result.error}\n${log.slice(-2000)}`)
    return result
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM')
    } catch {
      // already gone
    }
    // the next start waits for this one's end, a while at most
    await new Promise((r) => {
      if (child.exitCode !== null) return r()
      const timer = setTimeout(r, 5000)
      child.once('exit', () => (clearTimeout(timer), r()))
    })
  }
}
