// Proposal files with 100,000 entries: a portfolio of that many members is refused, and a backtest
// kept by a list that long is checked and created in one pass over its deals.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { portfolioProposalOf, backtestProposalOf } from '../../src/settings/proposalCheck'
import type { Deal } from '../../src/stats/records'
import { deal } from '../fixtures/tradeFactory'
import { closeDb, useFreshDb } from '../lists/testDb'
import { parsedReport, rowsOf, type TestReportDb } from '../support/storedReports'

vi.mock('../../src/db/reportDb', async (original) => (await import('../lists/testDb')).withTestDb(await original()))

const { applyBacktestProposal, checkBacktestProposal } = await import('../../src/settings/backtestProposal')

const ENTRIES = 100_000

let t: TestReportDb
beforeEach(async () => {
  t = await useFreshDb()
})
afterEach(() => closeDb())

// A source run whose deals carry the comments c0, c1, ... in turn, after one balance deal.
function sourceDeals(count: number, comments: number): Deal[] {
  const deals = [deal({ seq: 0, dealId: 1, type: 'balance', direction: '', symbol: null, profit: 10_000 })]
  for (let i = 0; i < count; i++) deals.push(deal({ seq: i + 1, dealId: i + 2, timeMs: i * 60_000, comment: `c${i % comments}`, profit: 1 }))
  return deals
}

describe('a proposal file of 100,000 entries', () => {
  it('as portfolio members is refused with its reason', () => {
    const items = Array.from({ length: ENTRIES }, (_, i) => ({ report_id: i + 1, multiplier: 1 }))
    expect(portfolioProposalOf({ kind: 'lrv-studio.portfolio-proposal', name: 'All', items })).toEqual({
      ok: false,
      fault: 'invalid',
      error: 'В предложении больше 100 позиций.',
    })
  })

  it('as the kept comments of a backtest keeps the deals it names, once each', async () => {
    const deals = sourceDeals(2_000, 400)
    const source = await t.db.insertReport(parsedReport(deals), { name: 'Source' })
    // every even comment the source has, then values it never wrote
    const keep = Array.from({ length: ENTRIES }, (_, i) => (i < 200 ? `c${2 * i}` : `absent ${i}`))
    const checked = backtestProposalOf({ kind: 'lrv-studio.backtest-proposal', name: 'Even', source_report_id: source, filter: { kind: 'comment', keep } })
    expect(checked.ok).toBe(true)
    if (!checked.ok) return
    const check = await checkBacktestProposal(checked.proposal)
    // deal i carries comment c(i mod 400): half of them have an even one
    expect(check).toMatchObject({ ok: true, keptDealCount: 1_000 })
    const id = await applyBacktestProposal(check)
    expect(rowsOf(t, 'SELECT count(*) AS n FROM deals WHERE report_id = ?', id)).toEqual([{ n: 1_001 }])
  })

  it('as the kept symbols of a backtest of 100,000 deals is checked in one pass over them', async () => {
    const source = await t.db.insertReport(parsedReport([]), { name: 'Source' })
    const deals = sourceDeals(ENTRIES, 400).map((d, i) => ({ ...d, symbol: i === 0 ? null : `S${i % 1000}` }))
    vi.spyOn(t.db, 'getDeals').mockResolvedValue(deals)
    // one symbol in a thousand is kept, named at the list's end
    const keep = Array.from({ length: ENTRIES }, (_, i) => (i === ENTRIES - 1 ? 'S7' : `absent ${i}`))
    const check = await checkBacktestProposal({ kind: 'lrv-studio.backtest-proposal', name: 'One', source_report_id: source, filter: { kind: 'symbol', keep } })
    expect(check).toMatchObject({ ok: true, keptDealCount: ENTRIES / 1000 })
  })
})
