import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { openFileHost, type FileHost } from './fileHost'

const holder = vi.hoisted(() => ({ host: null as FileHost | null, picked: null as unknown, dialogOptions: [] as unknown[] }))
vi.mock('../../src/host/invoke', () => ({ invoke: (name: string, args?: Record<string, unknown>) => holder.host!.invoke(name, args) }))
vi.mock('../../src/host/dialog', () => ({
  open: vi.fn(async (options: unknown) => {
    holder.dialogOptions.push(options)
    return holder.picked
  }),
}))

const { setUpAgentFolder } = await import('../../src/settings/agentFolder')
const { pickPortfolioProposal } = await import('../../src/settings/portfolioProposal')

let host: FileHost
let folder: string

beforeEach(() => {
  host = openFileHost()
  holder.host = host
  holder.picked = null
  holder.dialogOptions = []
  folder = join(host.documents, 'Lorvane Studio - Claude Code')
})
afterEach(() => host.close())

describe('the working folder', () => {
  it('is created with its guide, opened, and answered', async () => {
    expect(await setUpAgentFolder()).toBe(folder)
    expect(host.opened).toEqual([folder])
    const guide = readFileSync(join(folder, 'CLAUDE.md'), 'utf8')
    expect(guide).not.toContain('\r')
    const headings = guide.split('\n').filter((l) => l.startsWith('#'))
    expect(headings).toEqual([
      '# Lorvane Studio — Claude Code integration',
      '## Commands (all output JSON)',
      '## How to work',
      '## Limits',
    ])
    for (const command of ['list', 'show', 'breakdown', 'portfolio', 'optimize', 'save-backtest', 'save-portfolio'])
      expect(guide).toContain(`- \`lrv-studio ${command}`)
    expect(guide).toContain('proposed_portfolio.json')
    for (const objective of ['maxProfit', 'minBalDd', 'maxPf', 'maxRetDd', 'minCorr']) expect(guide).toContain(objective)
  })

  it('replaces an older guide and fails with the write or the opener error', async () => {
    mkdirSync(folder)
    writeFileSync(join(folder, 'CLAUDE.md'), 'old guide')
    await setUpAgentFolder()
    expect(readFileSync(join(folder, 'CLAUDE.md'), 'utf8')).toMatch(/^# Lorvane Studio/)
    host.fail['plugin:opener|open_path'] = 'cannot start xdg-open: No such file or directory'
    await expect(setUpAgentFolder()).rejects.toBe('cannot start xdg-open: No such file or directory')
    host.fail['plugin:fs|mkdir'] = 'failed to create directory'
    host.fail['plugin:fs|write_text_file'] = 'failed to open file: Permission denied'
    await expect(setUpAgentFolder()).rejects.toBe('failed to open file: Permission denied')
  })
})

describe('picking a proposal by hand', () => {
  const file = () => join(host.documents, 'mix.json')
  const pick = (content: string | null, picked: unknown = file()) => {
    if (content !== null) writeFileSync(file(), content)
    holder.picked = picked
    return pickPortfolioProposal()
  }
  const proposal = { kind: 'lrv-studio.portfolio-proposal', name: 'Mix', items: [{ report_id: 2, multiplier: 0.5 }] }

  it('opens the dialog in the working folder for one JSON file and leaves the file in place', async () => {
    expect(await pick(JSON.stringify(proposal))).toEqual(proposal)
    expect(holder.dialogOptions).toEqual([
      { multiple: false, directory: false, filters: [{ name: 'Proposal', extensions: ['json'] }], defaultPath: folder },
    ])
    expect(existsSync(file())).toBe(true)
  })

  it('reads a file that begins with a byte-order mark', async () => {
    expect(await pick('\uFEFF' + JSON.stringify(proposal))).toEqual(proposal)
  })

  it('answers nothing when cancelled or given several paths, and starts anywhere without a folder path', async () => {
    expect(await pick(null, null)).toBeNull()
    expect(await pick(null, [file(), file()])).toBeNull()
    host.fail['plugin:path|resolve_directory'] = 'cannot resolve home/documents dir'
    expect(await pick(null, null)).toBeNull()
    expect(holder.dialogOptions[2]).not.toHaveProperty('defaultPath')
  })

  it.each([
    ['not JSON', '{"kind":', 'Файл не является корректным JSON.'],
    ['another kind', JSON.stringify({ ...proposal, kind: 'lrv-studio.backtest-proposal' }), 'Это не файл предложения lrv-studio.'],
    ['without items', JSON.stringify({ ...proposal, items: [] }), 'В предложении нет позиций.'],
    ['with a bad multiplier', JSON.stringify({ ...proposal, items: [{ report_id: 2, multiplier: -1 }] }), 'Позиция 1: нужны report_id (целое число больше 0) и multiplier от 0 до 1000.'],
    ['with a blank name', JSON.stringify({ ...proposal, name: ' ' }), 'Имя предложения пустое или длиннее 200 символов.'],
    ['larger than 1 MiB', JSON.stringify(proposal) + ' '.repeat(1 << 20), 'Это не файл предложения lrv-studio.'],
  ])('fails for a file %s', async (_, content, message) => {
    await expect(pick(content)).rejects.toThrow(message)
  })

  it('fails with the read error of a file it may not read', async () => {
    host.fail['plugin:fs|read_text_file'] = 'forbidden path: /etc/passwd'
    holder.picked = '/etc/passwd'
    await expect(pickPortfolioProposal()).rejects.toBe('forbidden path: /etc/passwd')
  })
})
