// The project's fake MetaTrader 5 terminal and compiler (built with the core) registered as a
// terminal install under a test's APPDATA: the install folder with both programs and their
// settings, and the terminal data folder that discovery finds through its origin.txt.
import { spawn } from 'node:child_process'
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..')
export const fakeProgram =
  process.env.LRV_FAKE_TERMINAL ?? join(root, 'build', 'tests', 'platform', 'fake_terminal', 'lrv_fake_terminal')

// UTF-16LE with FF FE, as the terminal writes its text files.
export function utf16le(text) {
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')])
}

export function fromUtf16le(bytes) {
  return bytes.subarray(2).toString('utf16le')
}

function write(path, bytes) {
  mkdirSync(dirname(path), { recursive: true })
  writeFileSync(path, bytes)
}

function today() {
  return new Date().toISOString().slice(0, 10).replaceAll('-', '')
}

// `appdata` is the APPDATA the program runs with; the install goes to `installDir`.
// experts: paths below MQL5/Experts without ".ex5" ("Trend\\TrendRider");
// accounts: [{ login, server }] written into today's journal as authorised logins;
// cachedInputs: { expertName: ".set text" } as the tester's cache of each expert's inputs;
// settings: the fake's own settings (see tests/fake_terminal), data_dir added here.
export function registerFakeTerminal({ appdata, installDir, id, experts = [], accounts = [], cachedInputs = {}, settings = {} }) {
  const terminal = join(installDir, 'terminal64.exe')
  mkdirSync(installDir, { recursive: true })
  copyFileSync(fakeProgram, terminal)
  copyFileSync(fakeProgram, join(installDir, 'metaeditor64.exe'))
  const dataDir = join(appdata, 'MetaQuotes', 'Terminal', id)
  write(join(dataDir, 'origin.txt'), utf16le(installDir))
  mkdirSync(join(dataDir, 'Tester'), { recursive: true })
  mkdirSync(join(appdata, 'MetaQuotes', 'Terminal', 'Common', 'Files'), { recursive: true })
  for (const expert of experts) write(join(dataDir, 'MQL5', 'Experts', ...expert.split('\\')) + '.ex5', 'ex5')
  const journal = accounts.map((a) => `Network\t'${a.login}': authorized on ${a.server} through access point 1\r\n`).join('')
  write(join(dataDir, 'logs', `${today()}.log`), utf16le(journal))
  for (const [name, text] of Object.entries(cachedInputs)) {
    write(join(dataDir, 'MQL5', 'Profiles', 'Tester', `${name}.set`), utf16le(text))
  }

  const install = {
    dir: installDir,
    terminal,
    dataDir,
    commonDir: join(appdata, 'MetaQuotes', 'Terminal', 'Common', 'Files'),
    // Replaces the fake's settings; the next start of either program reads them.
    setSettings(values) {
      const lines = Object.entries({ ...values, data_dir: dataDir }).map(([k, v]) => `${k}=${v}\n`)
      writeFileSync(join(installDir, 'fake_terminal.conf'), lines.join(''))
    },
    // The pids of the terminal starts recorded so far, oldest first: by the time each was ready,
    // as pids wrap around and a later start can get a smaller one.
    runs() {
      const dir = join(installDir, 'runs')
      if (!existsSync(dir)) return []
      const readyAt = (pid) => statSync(join(dir, pid, 'ready')).mtimeMs
      return readdirSync(dir)
        .filter((pid) => existsSync(join(dir, pid, 'ready')))
        .sort((a, b) => readyAt(a) - readyAt(b) || Number(a) - Number(b))
        .map(Number)
    },
    // The configuration file the start `pid` was given, as text.
    runConfig(pid) {
      return fromUtf16le(readFileSync(join(installDir, 'runs', String(pid), 'config.ini')))
    },
    // Starts the terminal as a user would, outside the program; answers the child process.
    startByHand() {
      return spawn(terminal, [], { stdio: 'ignore' })
    },
  }
  install.setSettings(settings)
  return install
}

export function processAlive(pid) {
  try {
    process.kill(pid, 0)
    return !readFileSync(`/proc/${pid}/stat`, 'utf8').match(/\) [ZX] /)
  } catch {
    return false
  }
}
