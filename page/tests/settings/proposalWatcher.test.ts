import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { ProposalEvent } from '../../src/settings/proposalRecords'
import { openFileHost, type FileHost } from './fileHost'

const holder = vi.hoisted(() => ({ host: null as FileHost | null }))
vi.mock('../../src/host/invoke', () => ({ invoke: (name: string, args?: Record<string, unknown>) => holder.host!.invoke(name, args) }))

const { readProposalFile, startProposalWatcher, stopProposalWatcher } = await import('../../src/settings/proposalWatcher')

let host: FileHost
let folder: string
let handled: ProposalEvent[]
let answer: (e: ProposalEvent) => Promise<boolean>
const handler = (e: ProposalEvent) => {
  handled.push(e)
  return answer(e)
}

const PORTFOLIO = 'proposed_portfolio.json'
const BACKTEST = 'proposed_backtest.json'
const portfolio = { kind: 'lrv-studio.portfolio-proposal', name: 'Mix', items: [{ report_id: 1, multiplier: 2 }] }
const backtest = { kind: 'lrv-studio.backtest-proposal', name: 'Slice', source_report_id: 3, filter: { kind: 'symbol', keep: ['EURUSD'] } }

function put(file: string, content: unknown) {
  writeFileSync(join(folder, file), typeof content === 'string' ? content : JSON.stringify(content))
}
const present = (file: string) => existsSync(join(folder, file))
const named = (name: string) => host.calls.filter((c) => c.name === name).length

beforeEach(() => {
  host = openFileHost()
  holder.host = host
  folder = join(host.documents, 'Lorvane Studio - Claude Code')
  handled = []
  answer = async () => true
})
afterEach(() => {
  stopProposalWatcher()
  vi.useRealTimers()
  host.close()
})

describe('one proposal file', () => {
  beforeEach(() => mkdirSync(folder))
  const read = (file: string, type: 'portfolio' | 'backtest') => readProposalFile(folder, file, type, handler)

  it('that is valid is handed on as its clean copy and deleted once it waits for review', async () => {
    put(PORTFOLIO, { ...portfolio, name: '  Mix ', note: 'dropped' })
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([{ type: 'portfolio', data: portfolio }])
    expect(present(PORTFOLIO)).toBe(false)
    put(BACKTEST, backtest)
    await read(BACKTEST, 'backtest')
    expect(handled[1]).toEqual({ type: 'backtest', data: backtest })
    expect(present(BACKTEST)).toBe(false)
  })

  it.each([
    ['not JSON', '{"kind": "lrv-studio.portfolio-proposal", "name": "Mi'],
    ['not UTF-8', Buffer.from([0x7b, 0xff, 0x7d]).toString('latin1')],
    ['UTF-16 without a mark', Buffer.from(JSON.stringify(portfolio), 'utf16le').toString('latin1')],
  ])('that is %s stays and shows nothing however many passes it stands still, then shows once fixed', async (_, text) => {
    writeFileSync(join(folder, PORTFOLIO), text, 'latin1')
    for (let pass = 0; pass < 8; pass += 1) await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([])
    expect(present(PORTFOLIO)).toBe(true)
    put(PORTFOLIO, portfolio)
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([{ type: 'portfolio', data: portfolio }])
    expect(present(PORTFOLIO)).toBe(false)
  })

  it('whose writer pauses between two halves is read whole once the second half is written', async () => {
    const items = Array.from({ length: 70 }, (_, i) => ({ report_id: i + 1, multiplier: 1 }))
    const whole = JSON.stringify({ ...portfolio, items }, null, 1)
    expect(whole.length).toBeGreaterThan(3000)
    const path = join(folder, PORTFOLIO)
    writeFileSync(path, whole.slice(0, whole.length >> 1))
    // four passes, about 10 s of the writer's pause
    for (let pass = 0; pass < 4; pass += 1) await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([])
    expect(present(PORTFOLIO)).toBe(true)
    appendFileSync(path, whole.slice(whole.length >> 1))
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([{ type: 'portfolio', data: { ...portfolio, items } }])
    expect(present(PORTFOLIO)).toBe(false)
  })

  it('that is still being written starts its count again with every change, and a valid end shows the proposal', async () => {
    const whole = JSON.stringify(portfolio)
    for (const end of [10, 20, 30]) {
      put(PORTFOLIO, whole.slice(0, end))
      await read(PORTFOLIO, 'portfolio')
    }
    expect(handled).toEqual([])
    put(PORTFOLIO, whole)
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([{ type: 'portfolio', data: portfolio }])
  })

  it('that begins with a byte-order mark is read as the proposal after it', async () => {
    put(PORTFOLIO, '\uFEFF' + JSON.stringify(portfolio))
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([{ type: 'portfolio', data: portfolio }])
    expect(present(PORTFOLIO)).toBe(false)
  })

  it.each([
    ['with a bad multiplier', PORTFOLIO, 'portfolio', { ...portfolio, items: [{ report_id: 1, multiplier: 1e6 }] }, 'Позиция 1: нужны report_id (целое число больше 0) и multiplier от 0 до 1000.'],
    ['without items', PORTFOLIO, 'portfolio', { ...portfolio, items: [] }, 'В предложении нет позиций.'],
    ['with a text where the keep list belongs', BACKTEST, 'backtest', { ...backtest, filter: { kind: 'symbol', keep: 'EURUSD' } }, 'Фильтр предложения должен иметь kind (текст) и keep (список текстов).'],
  ] as const)('%s is handed on with the error of its check and deleted once shown', async (_, file, type, content, error) => {
    put(file, content)
    await read(file, type)
    expect(handled).toEqual([{ type, error }])
    expect(present(file)).toBe(false)
  })

  it('of the other kind is deleted and shows nothing', async () => {
    put(PORTFOLIO, backtest)
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toEqual([])
    expect(present(PORTFOLIO)).toBe(false)
  })

  it.each([
    ['larger than 1 MiB', PORTFOLIO, 'portfolio', 1536 * 1024, 4096],
    ['larger than 16 MiB', BACKTEST, 'backtest', 17 * 1024 * 1024, 0],
  ] as const)('%s stays and shows nothing, growing or not, its text never read beyond the bound', async (_, file, type, pad, grow) => {
    const path = join(folder, file)
    put(file, JSON.stringify(type === 'portfolio' ? portfolio : backtest) + ' '.repeat(pad))
    for (let pass = 0; pass < 6; pass += 1) {
      await read(file, type)
      if (grow > 0 && pass < 3) appendFileSync(path, ' '.repeat(grow))
    }
    expect(handled).toEqual([])
    expect(present(file)).toBe(true)
    const reads = host.calls.filter((c) => c.name === 'plugin:fs|read_text_file')
    expect(reads.map((c) => (c.args.options as { maxBytes: number }).maxBytes)).toEqual(Array(6).fill(1024 * 1024))
  })

  it('of exactly 1 MiB is read', async () => {
    const text = JSON.stringify(portfolio)
    put(PORTFOLIO, text + ' '.repeat(1024 * 1024 - text.length))
    await read(PORTFOLIO, 'portfolio')
    expect(handled).toHaveLength(1)
  })

  it('stays while its proposal is not pending, and when a new one was written meanwhile', async () => {
    put(PORTFOLIO, portfolio)
    answer = async () => false
    await read(PORTFOLIO, 'portfolio')
    expect(present(PORTFOLIO)).toBe(true)

    answer = async () => {
      put(PORTFOLIO, { ...portfolio, name: 'Newer' })
      return true
    }
    await read(PORTFOLIO, 'portfolio')
    expect(JSON.parse(readFileSync(join(folder, PORTFOLIO), 'utf8')).name).toBe('Newer')
    answer = async () => true
    await read(PORTFOLIO, 'portfolio')
    expect(handled.map((e) => ('data' in e ? e.data.name : e.error))).toEqual(['Mix', 'Mix', 'Newer'])
    expect(present(PORTFOLIO)).toBe(false)
  })

  it('stays when its handler fails', async () => {
    put(PORTFOLIO, portfolio)
    answer = async () => {
      throw new Error('database is locked')
    }
    await read(PORTFOLIO, 'portfolio')
    expect(present(PORTFOLIO)).toBe(true)
  })
})

describe('the watcher', () => {
  beforeEach(() => vi.useFakeTimers())
  const passes = () => named('plugin:path|resolve_directory')

  it('without the folder only asks whether it exists, once at start and every 2.5 s', async () => {
    startProposalWatcher(handler)
    await vi.advanceTimersByTimeAsync(0)
    expect(host.calls.map((c) => c.name)).toEqual(['plugin:path|resolve_directory', 'plugin:path|join', 'plugin:fs|exists'])
    await vi.advanceTimersByTimeAsync(2499)
    expect(passes()).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(passes()).toBe(2)
    expect(new Set(host.calls.map((c) => c.name))).toEqual(
      new Set(['plugin:path|resolve_directory', 'plugin:path|join', 'plugin:fs|exists']),
    )
  })

  it('reads the portfolio file before the backtest file, and a file that turns valid later', async () => {
    mkdirSync(folder)
    put(PORTFOLIO, portfolio)
    put(BACKTEST, '{')
    startProposalWatcher(handler)
    await vi.advanceTimersByTimeAsync(0)
    expect(handled.map((e) => e.type)).toEqual(['portfolio'])
    expect([present(PORTFOLIO), present(BACKTEST)]).toEqual([false, true])
    put(BACKTEST, backtest)
    await vi.advanceTimersByTimeAsync(2500)
    expect(handled.map((e) => e.type)).toEqual(['portfolio', 'backtest'])
    expect(present(BACKTEST)).toBe(false)
  })

  it('runs one timer however often it is started, stops, and starts anew', async () => {
    startProposalWatcher(handler)
    startProposalWatcher(handler)
    await vi.advanceTimersByTimeAsync(5000)
    expect(passes()).toBe(3)
    stopProposalWatcher()
    await vi.advanceTimersByTimeAsync(10000)
    expect(passes()).toBe(3)
    startProposalWatcher(handler)
    await vi.advanceTimersByTimeAsync(0)
    expect(passes()).toBe(4)
  })

  it('hands nothing on once stopped during a pass', async () => {
    mkdirSync(folder)
    put(PORTFOLIO, portfolio)
    host.before = (name) => {
      if (name === 'plugin:fs|read_text_file') stopProposalWatcher()
    }
    startProposalWatcher(handler)
    await vi.advanceTimersByTimeAsync(5000)
    expect(named('plugin:fs|read_text_file')).toBe(1)
    expect(handled).toEqual([])
    expect(present(PORTFOLIO)).toBe(true)
  })
})
