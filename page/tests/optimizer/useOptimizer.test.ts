import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { defineComponent, h } from 'vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import type { ComponentSeries, EquityCommands } from '../../src/optimizer/componentEquity'
import { syntheticDeals } from '../../src/optimizer/optimizerSave'
import type { SavedResult } from '../../src/optimizer/optimizerSave'
import { useOptimizer, type Optimizer } from '../../src/optimizer/useOptimizer'
import OptLiveBest from '../../src/optimizer/OptLiveBest.vue'
import OptResultCard from '../../src/optimizer/OptResultCard.vue'
import OptVariantsCard from '../../src/optimizer/OptVariantsCard.vue'
import type { Trade } from '../../src/stats/records'
import { DAY, trade, utc } from '../fixtures/tradeFactory'
import { openTestReportDb, parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

// `count` trades a day apart; comments cycle through `comments`, profits through a fixed pattern.
function trades(count: number, comments: (string | null)[], symbol = 'EURUSD'): Trade[] {
  return Array.from({ length: count }, (_, k) => {
    const openTimeMs = utc('2024-01-02 08:00') + k * DAY
    return trade({
      ticket: k + 1,
      symbol,
      openTimeMs,
      closeTimeMs: openTimeMs + 4 * 3_600_000,
      profit: ((k * 37) % 150) - 60,
      profitRaw: ((k * 37) % 150) - 60,
      volume: 0.1,
      commentOpen: comments[k % comments.length],
      commentClose: 'close',
    })
  })
}

interface Harness {
  opt: Optimizer
  created: SavedResult[]
  unmount(): void
}

let t: TestReportDb
let equityWait: ((series: ComponentSeries) => void) | null
let checks: number

function commands(): EquityCommands {
  return {
    checkM1Cache: async () => {
      checks++
      return { ok: true, missing: [] }
    },
    reconAvailable: async () => true,
    prepareM1Cache: async () => undefined,
    scannedFeeds: async () => [],
    reconstructComponents: () => new Promise<ComponentSeries>((resolve) => (equityWait = resolve)),
    reconstructComponentsTicks: () => new Promise<ComponentSeries>((resolve) => (equityWait = resolve)),
  }
}

async function harness(): Promise<Harness> {
  const created: SavedResult[] = []
  let opt: Optimizer | null = null
  const Probe = defineComponent({
    setup() {
      opt = useOptimizer((saved) => created.push(saved), { db: t.db, commands: commands(), now: () => utc('2024-05-01') })
      return () => h('div')
    },
  })
  const wrapper = mount(Probe, { global: { plugins: [i18nInstance] } })
  await until(() => opt!.state.reports.length > 0)
  return { opt: opt!, created, unmount: () => wrapper.unmount() }
}

async function store(name: string, list: Trade[], currency: string | null = null): Promise<number> {
  const report = parsedReport(syntheticDeals(list, 9000))
  report.meta.deposit = 9000
  report.meta.currency = currency
  const id = await t.db.insertReport(report)
  await t.db.renameReport(id, name)
  return id
}

// Lets the page's awaited reads come in until `done` holds.
async function until(done: () => boolean) {
  for (let i = 0; i < 200 && !done(); i++) await new Promise((r) => setTimeout(r, 1))
}

beforeEach(() => {
  localStorage.clear()
  t = openTestReportDb()
  equityWait = null
  checks = 0
})

afterEach(() => {
  t.sql.close()
})

describe('useOptimizer', () => {
  it('Stop during the wait for the equity ends the run as stopped; the late answer changes nothing', async () => {
    const one = await store('One', trades(40, ['x']))
    const two = await store('Two', trades(40, ['y']))
    const { opt } = await harness()
    opt.state.objective = 'maxRetEqDd'
    opt.toggle(one)
    opt.toggle(two)
    const run = opt.startRun()
    await until(() => equityWait !== null)
    expect(opt.state.running).toBe(true)
    expect(equityWait).not.toBeNull()
    opt.stopRun()
    await run
    expect(opt.state.running).toBe(false)
    expect(opt.state.stoppedNote).toBe('Stopped')
    expect(opt.state.error).toBe('')
    expect(opt.state.equityAvailable).toBeNull()
    equityWait!({ t_ms: [1, 2], series: [[0, 1], [0, 2]], bars: 2 })
    await flushPromises()
    expect(opt.state.equityAvailable).toBeNull()
    expect(opt.state.results).toEqual([])

    // the next run clears the note
    opt.state.objective = 'maxRetDd'
    equityWait = null
    const next = opt.startRun()
    await until(() => equityWait !== null)
    expect(opt.state.stoppedNote).toBe('')
    equityWait!({ t_ms: [1, 2], series: [[0, 1], [0, 2]], bars: 2 })
    await next
    expect(opt.state.results.length).toBeGreaterThan(0)
  })

  it('leaving the page stops the run and nothing is written afterwards', async () => {
    const one = await store('One', trades(40, ['x']))
    const two = await store('Two', trades(40, ['y']))
    const { opt, unmount } = await harness()
    opt.toggle(one)
    opt.toggle(two)
    const run = opt.startRun()
    await until(() => equityWait !== null)
    unmount()
    equityWait!({ t_ms: [1, 2], series: [[0, 1], [0, 2]], bars: 2 })
    await run
    await flushPromises()
    expect(opt.state.running).toBe(true)
    expect(opt.state.equityAvailable).toBeNull()
    expect(opt.state.results).toEqual([])
  })

  it('a run in mode "multi" still saves a portfolio after the mode was switched, and the new portfolio opens', async () => {
    const one = await store('One', trades(40, ['x']))
    const two = await store('Two', trades(40, ['y']))
    const { opt, created } = await harness()
    opt.toggle(one)
    opt.toggle(two)
    const run = opt.startRun()
    await until(() => equityWait !== null)
    equityWait!({ t_ms: [1, 2], series: [[0, 1], [0, 2]], bars: 2 })
    await run
    expect(opt.state.results.length).toBeGreaterThan(0)
    opt.state.mode = 'single'
    expect(opt.runMode.value).toBe('multi')
    await opt.save()
    expect(created).toHaveLength(1)
    expect(created[0].kind).toBe('portfolio')
    expect(rowsOf(t, 'SELECT name, description FROM portfolios WHERE id = ?', created[0].id)).toEqual([
      { name: 'Optimized · Max Return / DD · 2024-05-01', description: 'Generated by optimizer · Max Return / DD' },
    ])
  })

  it('the result card notes a saved deposit that differs from the capital the run weighed', async () => {
    const split = await store('Split', trades(90, ['A', 'B', 'C']))
    const { opt } = await harness()
    opt.state.topN = 'all'
    opt.state.deepSplit = true
    opt.toggle(split)
    const run = opt.startRun()
    await until(() => equityWait !== null)
    equityWait!({ t_ms: [1], series: [[0], [0], [0]], bars: 1 })
    await run
    expect(opt.state.runComponents.map((c) => [c.label, c.deposit])).toEqual([
      ['Split · A', 3000],
      ['Split · B', 3000],
      ['Split · C', 3000],
    ])
    const all = opt.state.results.findIndex((r) => r.weights.every((w) => w === 1))
    const two = opt.state.results.findIndex((r) => r.weights.join() === '1,1,0')
    opt.state.selected = all
    expect(opt.depositNote.value).toBe('')
    opt.state.selected = two
    expect(opt.depositNote.value).toBe('Deposit: $6,000 → $9,000')
  })

  it('the single backtest\'s trades are read again when it changes; an answer for an earlier one is dropped', async () => {
    const one = await store('One', trades(40, ['A', 'B']))
    const two = await store('Two', trades(30, ['A', 'B', 'C']))
    const { opt } = await harness()
    opt.state.mode = 'single'
    opt.state.single = one
    await Promise.resolve()
    opt.state.single = two
    await until(() => opt.state.singleTrades.length > 0)
    await flushPromises()
    expect(opt.state.singleTrades).toHaveLength(30)
    expect(opt.count.value).toBe(3)
    expect(opt.canRun.value).toBe(true)
  })

  it('the quote-source dialog builds the components from the current choice to list their symbols', async () => {
    const one = await store('One', trades(40, ['x'], 'EURUSD.pro'))
    const two = await store('Two', trades(40, ['y'], 'XAUUSDm'))
    const { opt } = await harness()
    opt.toggle(one)
    opt.toggle(two)
    await opt.openSourceModal()
    expect(opt.state.dialogOpen).toBe(true)
    expect(opt.state.runComponents.map((c) => c.label)).toEqual(['One', 'Two'])
    expect(opt.state.symbolMap).toEqual({ 'EURUSD.pro': 'EURUSD', XAUUSDm: 'XAUUSD' })
    expect(checks).toBe(0)
  })
})

describe('the optimizer\'s money in the backtests\' account currency', () => {
  // The variants table (headings and cells), the result card, the best-so-far card and the deposit
  // line of a finished run, as the page shows them.
  async function shownTexts(opt: Optimizer): Promise<string> {
    const global = { plugins: [i18nInstance] }
    const candidate = opt.state.results[opt.state.selected]!
    const cards = [
      mount(OptVariantsCard, { props: { opt }, global }),
      mount(OptResultCard, { props: { opt, candidate }, global }),
      mount(OptLiveBest, { props: { candidate, currency: opt.state.runCurrency }, global }),
    ]
    const text = [...cards.map((w) => w.text()), opt.depositNote.value].join(' ')
    for (const w of cards) w.unmount()
    return text
  }

  it.each([
    { name: 'two EUR backtests', mode: 'multi', members: ['EUR', 'EUR'], sign: '€' },
    { name: 'one JPY backtest split deep', mode: 'deep', members: ['JPY'], sign: '¥' },
    { name: 'one CHF backtest in single mode', mode: 'single', members: ['CHF'], sign: 'CHF' },
    { name: 'a EUR backtest and one naming none', mode: 'multi', members: ['EUR', null], sign: '€' },
    { name: 'two USD backtests', mode: 'multi', members: ['USD', 'USD'], sign: '$' },
    { name: 'one USD backtest split deep', mode: 'deep', members: ['USD'], sign: '$' },
    { name: 'two backtests naming none', mode: 'multi', members: [null, null], sign: '$' },
  ])('$name', async ({ mode, members, sign }) => {
    const ids: number[] = []
    for (const [i, c] of members.entries()) ids.push(await store(`Run ${i}`, trades(60, ['A', 'B', 'C']), c))
    const { opt, unmount } = await harness()
    opt.state.topN = 'all'
    if (mode === 'single') {
      opt.state.mode = 'single'
      opt.state.single = ids[0]!
      await until(() => opt.state.singleTrades.length > 0)
    } else {
      opt.state.deepSplit = mode === 'deep'
      for (const id of ids) opt.toggle(id)
    }
    const run = opt.startRun()
    await until(() => equityWait !== null)
    const n = opt.state.runComponents.length
    equityWait!({ t_ms: [1, 2], series: Array.from({ length: n }, (_, k) => [0, -5 - k]), bars: 2 })
    await run
    expect(opt.state.error).toBe('')
    expect(opt.state.results.length).toBeGreaterThan(1)
    // a variant leaving a component out, so that a split run's deposit line shows
    const partial = opt.state.results.findIndex((r) => r.weights.some((w) => w === 0))
    opt.state.selected = Math.max(0, partial)
    const text = await shownTexts(opt)
    unmount()
    expect(text).toContain(`Balance DD ${sign}`)
    expect(text).toContain(`Equity DD ${sign}`)
    expect(text).toMatch(sign === 'CHF' ? /CHF \d/ : new RegExp(`\\${sign}\\d|${sign}\\d`))
    if (mode === 'deep') expect(opt.depositNote.value).toMatch(new RegExp(`^Deposit: -?${sign === '$' ? '\\$' : sign}`))
    expect(text.includes('$')).toBe(sign === '$')
  })
})
