import { describe, expect, it } from 'vitest'
import { backtestProposalOf, portfolioProposalOf } from '../../src/settings/proposalCheck'

const portfolio = (fields: Record<string, unknown>) => ({
  kind: 'lrv-studio.portfolio-proposal',
  name: 'Mix',
  items: [{ report_id: 1, multiplier: 1 }],
  ...fields,
})

const backtest = (fields: Record<string, unknown>) => ({
  kind: 'lrv-studio.backtest-proposal',
  name: 'Slice',
  source_report_id: 4,
  filter: { kind: 'symbol', keep: ['EURUSD'] },
  ...fields,
})

describe('portfolio proposals', () => {
  it('pass as a clean copy: the name trimmed, labels kept, unknown fields left out', () => {
    const checked = portfolioProposalOf(
      portfolio({
        name: '  Mix of two ',
        extra: { anything: true },
        items: [
          { report_id: 7, multiplier: 0.5, label: 'EA one', note: 'x' },
          { report_id: 3, multiplier: 1000, label: null },
        ],
      }),
    )
    expect(checked).toEqual({
      ok: true,
      proposal: {
        kind: 'lrv-studio.portfolio-proposal',
        name: 'Mix of two',
        items: [
          { report_id: 7, multiplier: 0.5, label: 'EA one' },
          { report_id: 3, multiplier: 1000 },
        ],
      },
    })
    expect(portfolioProposalOf(portfolio({ name: 'x'.repeat(200) })).ok).toBe(true)
    const hundred = Array.from({ length: 100 }, (_, i) => ({ report_id: i + 1, multiplier: 1 }))
    expect(portfolioProposalOf(portfolio({ items: hundred })).ok).toBe(true)
  })

  it.each([
    ['not an object', [], 'kind'],
    ['null', null, 'kind'],
    ['another kind', portfolio({ kind: 'lrv-studio.backtest-proposal' }), 'kind'],
    ['no items list', portfolio({ items: '1:1,2:0.5' }), 'kind'],
    ['no items', portfolio({ items: [] }), 'empty'],
    ['no name', portfolio({ name: undefined }), 'invalid'],
    ['a blank name', portfolio({ name: '   ' }), 'invalid'],
    ['a name of 201 characters', portfolio({ name: 'x'.repeat(201) }), 'invalid'],
    ['a number as name', portfolio({ name: 5 }), 'invalid'],
    ['101 items', portfolio({ items: Array.from({ length: 101 }, () => ({ report_id: 1, multiplier: 1 })) }), 'invalid'],
    ['an item that is no object', portfolio({ items: [3] }), 'invalid'],
    ['a report id of 0', portfolio({ items: [{ report_id: 0, multiplier: 1 }] }), 'invalid'],
    ['a fractional report id', portfolio({ items: [{ report_id: 1.5, multiplier: 1 }] }), 'invalid'],
    ['a report id as text', portfolio({ items: [{ report_id: '1', multiplier: 1 }] }), 'invalid'],
    ['an unsafe report id', portfolio({ items: [{ report_id: 2 ** 53, multiplier: 1 }] }), 'invalid'],
    ['a multiplier of 0', portfolio({ items: [{ report_id: 1, multiplier: 0 }] }), 'invalid'],
    ['a negative multiplier', portfolio({ items: [{ report_id: 1, multiplier: -1 }] }), 'invalid'],
    ['a multiplier above 1000', portfolio({ items: [{ report_id: 1, multiplier: 1000.5 }] }), 'invalid'],
    ['a multiplier as text', portfolio({ items: [{ report_id: 1, multiplier: '1' }] }), 'invalid'],
    ['no multiplier', portfolio({ items: [{ report_id: 1 }] }), 'invalid'],
    ['a label that is no text', portfolio({ items: [{ report_id: 1, multiplier: 1, label: 3 }] }), 'invalid'],
  ])('%s fails as %s', (_, value, fault) => {
    expect(portfolioProposalOf(value)).toEqual({ ok: false, fault })
  })
})

describe('backtest proposals', () => {
  it('pass with their filter and a preview whose other figures are null', () => {
    const checked = backtestProposalOf(
      backtest({
        name: ' Only majors ',
        filter: { kind: 'comment', keep: ['', 'grid'], other: 1 },
        preview: { net_profit: 1520.5, profit_factor: '1.8', max_dd_pct: null, extra: 1 },
      }),
    )
    expect(checked).toEqual({
      ok: true,
      proposal: {
        kind: 'lrv-studio.backtest-proposal',
        name: 'Only majors',
        source_report_id: 4,
        filter: { kind: 'comment', keep: ['', 'grid'] },
        preview: { net_profit: 1520.5, profit_factor: null, max_dd_pct: null, return_dd: null },
      },
    })
    expect(backtestProposalOf(backtest({ preview: null }))).toEqual({ ok: true, proposal: backtest({}) })
  })

  it.each([
    ['another kind', backtest({ kind: 'lrv-studio.portfolio-proposal' }), 'kind'],
    ['a list', [backtest({})], 'kind'],
    ['a blank name', backtest({ name: '' }), 'invalid'],
    ['a source id of -4', backtest({ source_report_id: -4 }), 'invalid'],
    ['a source id as text', backtest({ source_report_id: '4' }), 'invalid'],
    ['no filter', backtest({ filter: undefined }), 'invalid'],
    ['a filter without kind', backtest({ filter: { keep: ['EURUSD'] } }), 'invalid'],
    ['a text where the keep list belongs', backtest({ filter: { kind: 'symbol', keep: 'EURUSD' } }), 'invalid'],
    ['an empty keep list', backtest({ filter: { kind: 'symbol', keep: [] } }), 'invalid'],
    ['a number in the keep list', backtest({ filter: { kind: 'symbol', keep: ['EURUSD', 5] } }), 'invalid'],
    ['a preview that is a text', backtest({ preview: 'net 10' }), 'invalid'],
  ])('%s fails as %s', (_, value, fault) => {
    expect(backtestProposalOf(value)).toEqual({ ok: false, fault })
  })
})
