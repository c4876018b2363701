// A private Secret Service for end-to-end tests: its own D-Bus session bus with a fresh, unlocked
// gnome-keyring, so that the program's credential store never touches the user's keyring.
import { execFile, spawnSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

function has(tool) {
  return spawnSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' }).status === 0
}

function run(file, args, { env, input } = {}) {
  return new Promise((resolve) => {
    const child = execFile(file, args, { env, timeout: 15000 }, (error, stdout) => resolve({ ok: !error, stdout, error }))
    if (input !== undefined) child.stdin.end(input)
  })
}

// Answers {env, stop()} with the bus address to give the program, or {reason} when none can start.
export async function startSecretService() {
  for (const tool of ['dbus-daemon', 'gnome-keyring-daemon'])
    if (!has(tool)) return { reason: `${tool} is not installed` }
  const home = mkdtempSync(join(tmpdir(), 'lrv-keyring-'))
  const runtime = join(home, 'run')
  mkdirSync(runtime, { mode: 0o700 })
  const bus = await run('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'])
  const [address, pidText] = bus.stdout.trim().split('\n')
  const pid = Number(pidText)
  if (!bus.ok || !address || !Number.isInteger(pid)) {
    rmSync(home, { recursive: true, force: true })
    return { reason: `the session bus did not start: ${bus.error?.message ?? bus.stdout}` }
  }
  const stop = () => {
    try {
      process.kill(pid, 'SIGTERM')
    } catch {
      // already gone
    }
    rmSync(home, { recursive: true, force: true })
  }
  const keyringEnv = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_RUNTIME_DIR: runtime,
    DBUS_SESSION_BUS_ADDRESS: address,
  }
  const keyring = await run('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { env: keyringEnv, input: 'lrv-test' })
  if (!keyring.ok) {
    stop()
    return { reason: `gnome-keyring did not start: ${keyring.error?.message}` }
  }
  return { env: { DBUS_SESSION_BUS_ADDRESS: address }, stop }
}

// Skips the test when no private Secret Service could start; answers whether it did.
export function skipWithoutSecretService(secret, t) {
  if (!secret.reason) return false
  t.skip(`no private Secret Service: ${secret.reason}`)
  return true
}
