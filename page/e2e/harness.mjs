// Starts the real binary in serve mode on temporary folders and a headless Chromium.
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import { within } from './waits.mjs'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
export const binary = process.env.LRV_BINARY ?? join(root, 'build', 'lorvane-studio')

// Nothing listens on port 1 of the loopback host (a privileged port no test binds): a start that forgets its
// own feed, cloud or update address fails there instead of reaching the internet.
export const CLOSED_LOOPBACK = 'http://127.0.0.1:1'

// A fresh temporary home each call, removed by stop(); or, with `home`, that folder, kept by stop()
// so that a later run starts on the same configuration. With `port` the run listens there, so that
// a browser keeps the page's local storage (one origin) across runs; without it, on any free port;
// with `port: 'kept'` it is given none, as a user starts it (the port of its last run); `program` runs another copy
// of the binary. With `appdata: false` the run has no APPDATA (nor WINEPREFIX), so that it finds the
// terminals' roaming folders in the Wine prefixes under its HOME, as on a Linux desktop.
export async function startServe(extraEnv = {}, { home: givenHome, port, program = binary, appdata = true } = {}) {
  const home = givenHome ?? mkdtempSync(join(tmpdir(), 'lrv-e2e-'))
  const { APPDATA: _appdata, WINEPREFIX: _prefix, ...inherited } = process.env
  const env = {
    ...(appdata ? process.env : inherited),
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    ...(appdata ? { APPDATA: join(home, 'appdata') } : {}),
    LRV_FEED_URL: CLOSED_LOOPBACK,
    LRV_CLOUD_URL: `${CLOSED_LOOPBACK}/api/studio`,
    LRV_UPDATE_URL: `${CLOSED_LOOPBACK}/api/studio/updates/{{target}}/{{arch}}/{{current_version}}`,
    ...extraEnv,
  }
  const args = port === 'kept' ? ['--serve'] : ['--serve', '--port', String(port ?? 0)]
  const proc = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] })
  // passed on as it comes, and kept for tests that read the program's log
  let stderr = ''
  proc.stderr.on('data', (chunk) => {
    stderr += chunk
    process.stderr.write(chunk)
  })
  const address = await new Promise((resolve, reject) => {
    let out = ''
    const timer = setTimeout(() => reject(new Error('serve mode printed no address')), 15000)
    proc.stdout.on('data', (chunk) => {
      out += chunk
      const line = out.split('\n').find((l) => l.startsWith('http://'))
      if (line) {
        clearTimeout(timer)
        resolve(line.trim())
      }
    })
    proc.on('exit', (code) => reject(new Error(`serve mode exited with ${code}`)))
  })
  const url = new URL(address)
  return {
    address,
    origin: url.origin,
    port: Number(url.port),
    token: url.hash.replace('#token=', ''),
    home,
    stderr: () => stderr,
    // SIGTERM quits as a user does; SIGKILL ends the program as kill -9 would
    async stop(signal = 'SIGTERM') {
      proc.kill(signal)
      await within(new Promise((r) => (proc.exitCode !== null ? r() : proc.on('exit', r))), `serve mode to exit on ${signal}`)
      if (!givenHome) rmSync(home, { recursive: true, force: true })
    },
  }
}

// With LRV_E2E_CPU_THROTTLE=4 every page runs on a CPU slowed that many times (the DevTools
// protocol's throttling), as on a loaded machine: a read that does not wait for the state it
// asserts fails there.
const cpuThrottle = Number(process.env.LRV_E2E_CPU_THROTTLE ?? 1)

// The session stays open: its throttling would end with it.
async function throttled(page) {
  const cdp = await page.context().newCDPSession(page)
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpuThrottle })
  return page
}

// Pages of the context, its own and those a page opens, throttled from their start.
function throttledContext(context) {
  const newPage = context.newPage.bind(context)
  context.newPage = async (...args) => throttled(await newPage(...args))
  context.on('page', (page) => void throttled(page).catch(() => undefined))
  return context
}

function throttledBrowser(browser) {
  const newContext = browser.newContext.bind(browser)
  const newPage = browser.newPage.bind(browser)
  browser.newContext = async (...args) => throttledContext(await newContext(...args))
  browser.newPage = async (...args) => throttled(await newPage(...args))
  return browser
}

export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.LRV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  })
  return cpuThrottle > 1 ? throttledBrowser(browser) : browser
}
