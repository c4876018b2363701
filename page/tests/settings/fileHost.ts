// The host's file, path and opener services over a temporary home for the settings tests: real
// files, answers that arrive asynchronously (without a timer, so that fake timers govern only the
// page's own), and failures a test can set per call name.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, unlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export interface FileHost {
  documents: string
  calls: Array<{ name: string; args: Record<string, unknown> }>
  // folders handed to the opener
  opened: string[]
  // call name -> the error text it fails with
  fail: Record<string, string>
  // runs as each call arrives, before it is answered
  before: (name: string, args: Record<string, unknown>) => void
  // answers of other calls by name
  answers: Record<string, (args: Record<string, unknown>) => unknown>
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>
  close(): void
}

type Args = Record<string, unknown>

function options(args: Args): Args {
  return (args.options ?? {}) as Args
}

function readText(path: string, maxBytes: unknown): string | null {
  if (typeof maxBytes === 'number' && statSync(path).size > maxBytes) return null
  return new TextDecoder('utf-8', { fatal: true }).decode(readFileSync(path))
}

export function openFileHost(): FileHost {
  const home = mkdtempSync(join(tmpdir(), 'lrv-settings-'))
  const documents = join(home, 'Documents')
  mkdirSync(documents)
  const host: FileHost = {
    documents,
    calls: [],
    opened: [],
    fail: {},
    before: () => undefined,
    answers: {},
    async invoke(name, args = {}) {
      host.calls.push({ name, args })
      host.before(name, args)
      const path = args.path as string
      const run = (): unknown => {
        if (host.fail[name]) throw host.fail[name]
        switch (name) {
          case 'plugin:path|resolve_directory':
            return documents
          case 'plugin:path|join':
            return join(...(args.paths as string[]))
          case 'plugin:fs|exists':
            if (options(args).stat !== true) return existsSync(path)
            return existsSync(path) ? { size: statSync(path).size, mtimeMs: Math.floor(statSync(path).mtimeMs) } : null
          case 'plugin:fs|mkdir':
            mkdirSync(path, { recursive: options(args).recursive === true })
            return null
          case 'plugin:fs|read_text_file':
            return readText(path, options(args).maxBytes)
          case 'plugin:fs|write_text_file':
            writeFileSync(path, args.data as string)
            return null
          case 'plugin:fs|remove':
            unlinkSync(path)
            return null
          case 'plugin:opener|open_path':
            host.opened.push(path)
            return null
        }
        const answer = host.answers[name]
        if (answer) return answer(args)
        throw `Command ${name} not found`
      }
      let outcome: { ok: true; value: unknown } | { ok: false; error: unknown }
      try {
        outcome = { ok: true, value: run() }
      } catch (e) {
        outcome = { ok: false, error: e instanceof Error ? e.message : e }
      }
      await Promise.resolve()
      if (!outcome.ok) throw outcome.error
      return outcome.value
    },
    close() {
      rmSync(home, { recursive: true, force: true })
    },
  }
  return host
}
