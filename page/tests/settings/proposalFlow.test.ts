// The watcher's file reads handed to the frame's handlers over real files and a real database.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, type EffectScope } from 'vue'
import { numberedDeals, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'
import { closeDb, useFreshDb } from '../lists/testDb'
import { openFileHost, type FileHost } from './fileHost'

const holder = vi.hoisted(() => ({ host: null as FileHost | null }))
vi.mock('../../src/host/invoke', () => ({ invoke: (name: string, args?: Record<string, unknown>) => holder.host!.invoke(name, args) }))
vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

const { readProposalFile } = await import('../../src/settings/proposalWatcher')
const { useProposals } = await import('../../src/settings/useProposals')

let host: FileHost
let t: TestReportDb
let folder: string
let scope: EffectScope
let generation: number
let proposals: ReturnType<typeof useProposals>
let source: number

beforeEach(async () => {
  host = openFileHost()
  holder.host = host
  folder = join(host.documents, 'Lorvane Studio - Claude Code')
  mkdirSync(folder)
  t = await useFreshDb()
  source = await t.db.insertReport(parsedReport(numberedDeals(6)), { name: 'Source' })
  generation = 0
  scope = effectScope()
  proposals = scope.run(() => useProposals(() => generation++))!
})
afterEach(() => {
  scope.stop()
  closeDb()
  host.close()
})

const FILES = { portfolio: 'proposed_portfolio.json', backtest: 'proposed_backtest.json' } as const

async function pass(type: 'portfolio' | 'backtest', content: unknown) {
  writeFileSync(join(folder, FILES[type]), typeof content === 'string' ? content : JSON.stringify(content))
  await readProposalFile(folder, FILES[type], type, proposals.showProposal)
}

const counts = () => rowsOf(t, 'SELECT (SELECT COUNT(*) FROM reports) AS reports, (SELECT COUNT(*) FROM portfolios) AS portfolios')[0]

const goodPortfolio = () => ({ kind: 'lrv-studio.portfolio-proposal', name: 'Mix', items: [{ report_id: source, multiplier: 1 }] })
const goodBacktest = () => ({
  kind: 'lrv-studio.backtest-proposal',
  name: 'EURUSD only',
  source_report_id: source,
  filter: { kind: 'symbol', keep: ['EURUSD'] },
})

describe('proposals from the working folder', () => {
  it('of both kinds are reviewed portfolio first and created one after the other', async () => {
    await pass('portfolio', { ...goodPortfolio(), items: [{ report_id: source, multiplier: 2 }, { report_id: 99, multiplier: 1 }] })
    await pass('backtest', goodBacktest())
    expect([existsSync(join(folder, FILES.portfolio)), existsSync(join(folder, FILES.backtest))]).toEqual([false, false])
    expect(proposals.pendingPortfolio.value).toMatchObject({ missing: [99], resolved: [{ localName: 'Source', multiplier: 2 }] })
    expect(proposals.pendingBacktest.value).toMatchObject({ keptDealCount: 3, ok: true })

    await proposals.acceptProposal()
    expect([counts(), generation, proposals.pendingPortfolio.value]).toEqual([{ reports: 1, portfolios: 1 }, 1, null])
    await proposals.acceptProposal()
    expect([counts(), generation, proposals.pendingBacktest.value]).toEqual([{ reports: 2, portfolios: 1 }, 2, null])
    expect(rowsOf(t, "SELECT name, symbol FROM reports WHERE source = 'optimizer'")).toEqual([{ name: 'EURUSD only', symbol: 'EURUSD' }])
  })

  it('stay in the folder while their look-up fails, with the failure shown', async () => {
    t.sql.connection().exec('DROP TABLE deals')
    await pass('backtest', goodBacktest())
    expect(existsSync(join(folder, FILES.backtest))).toBe(true)
    expect(proposals.failed.value).toBe('backtest')
    expect(proposals.error.value).toMatch(/no such table: deals/)
  })

  it.each([
    ['a portfolio file of the backtest kind', 'portfolio', () => goodBacktest()],
    ['a backtest file of the portfolio kind', 'backtest', () => goodPortfolio()],
    ['a JSON list', 'backtest', () => [goodBacktest()]],
  ] as const)('of another kind, as %s, show nothing and leave no file', async (_, type, content) => {
    await pass(type, content())
    await proposals.acceptProposal()
    expect(existsSync(join(folder, FILES[type]))).toBe(false)
    expect([proposals.pendingPortfolio.value, proposals.pendingBacktest.value, proposals.failed.value]).toEqual([null, null, null])
    expect(counts()).toEqual({ reports: 1, portfolios: 0 })
  })

  const item = 'Позиция 1: нужны report_id (целое число больше 0) и multiplier от 0 до 1000.'
  const name = 'Имя предложения пустое или длиннее 200 символов.'
  it.each([
    ['a bad multiplier', 'portfolio', () => ({ ...goodPortfolio(), items: [{ report_id: source, multiplier: Number.MAX_VALUE }] }), item],
    ['a text where the items belong', 'portfolio', () => ({ ...goodPortfolio(), items: `${source}:1` }), 'Это не файл предложения lrv-studio.'],
    ['no items', 'portfolio', () => ({ ...goodPortfolio(), items: [] }), 'В предложении нет позиций.'],
    ['a report id as text', 'portfolio', () => ({ ...goodPortfolio(), items: [{ report_id: String(source), multiplier: 1 }] }), item],
    ['a name of blanks', 'portfolio', () => ({ ...goodPortfolio(), name: '  ' }), name],
    ['a text where the keep list belongs', 'backtest', () => ({ ...goodBacktest(), filter: { kind: 'symbol', keep: 'EURUSD' } }), 'Фильтр предложения должен иметь kind (текст) и keep (список текстов).'],
    ['no filter kind', 'backtest', () => ({ ...goodBacktest(), filter: { keep: ['EURUSD'] } }), 'Фильтр предложения должен иметь kind (текст) и keep (список текстов).'],
    ['a fractional source id', 'backtest', () => ({ ...goodBacktest(), source_report_id: source + 0.5 }), 'В предложении нет верного source_report_id (целое число больше 0).'],
    ['a name of 201 characters', 'backtest', () => ({ ...goodBacktest(), name: 'n'.repeat(201) }), name],
  ] as const)('with %s reach the dialog with their error, create nothing and leave no file', async (_, type, content, error) => {
    await pass(type, content())
    expect(existsSync(join(folder, FILES[type]))).toBe(false)
    expect([proposals.failed.value, proposals.error.value]).toEqual([type, error])
    await proposals.acceptProposal()
    expect([proposals.pendingPortfolio.value, proposals.pendingBacktest.value]).toEqual([null, null])
    expect(counts()).toEqual({ reports: 1, portfolios: 0 })
  })

  it('with an empty keep list show that no deal is left, and create nothing', async () => {
    await pass('backtest', { ...goodBacktest(), filter: { kind: 'symbol', keep: [] } })
    expect(proposals.pendingBacktest.value).toMatchObject({ keptDealCount: 0, ok: false, error: 'После фильтра не осталось сделок.' })
    expect(existsSync(join(folder, FILES.backtest))).toBe(false)
  })

  it('with a multiplier of zero, as the optimizer weights give it, are created', async () => {
    await pass('portfolio', { ...goodPortfolio(), items: [{ report_id: source, multiplier: 0 }] })
    expect(proposals.pendingPortfolio.value).toMatchObject({ resolved: [{ localName: 'Source', multiplier: 0 }] })
    await proposals.acceptProposal()
    expect(counts()).toEqual({ reports: 1, portfolios: 1 })
    expect(rowsOf(t, 'SELECT multiplier FROM portfolio_items')).toEqual([{ multiplier: 0 }])
  })
})
