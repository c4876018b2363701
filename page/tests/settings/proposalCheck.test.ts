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
          { report_id: 5, multiplier: 0 },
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
          { report_id: 5, multiplier: 0 },
        ],
      },
    })
    expect(portfolioProposalOf(portfolio({ name: 'x'.repeat(200) })).ok).toBe(true)
    const hundred = Array.from({ length: 100 }, (_, i) => ({ report_id: i + 1, multiplier: 1 }))
    expect(portfolioProposalOf(portfolio({ items: hundred })).ok).toBe(true)
  })

  it.each([
    ['not an object', []],
    ['null', null],
    ['another kind', portfolio({ kind: 'lrv-studio.backtest-proposal' })],
  ])('%s is no proposal', (_, value) => {
    expect(portfolioProposalOf(value)).toEqual({ ok: false, fault: 'kind' })
  })

  const name = 'Имя предложения пустое или длиннее 200 символов.'
  const item = (n: number) => `Позиция ${n}: нужны report_id (целое число больше 0) и multiplier от 0 до 1000.`
  it.each([
    ['no items list', portfolio({ items: '1:1,2:0.5' }), 'Это не файл предложения lrv-studio.'],
    ['no items', portfolio({ items: [] }), 'В предложении нет позиций.'],
    ['no name', portfolio({ name: undefined }), name],
    ['a blank name', portfolio({ name: '   ' }), name],
    ['a name of 201 characters', portfolio({ name: 'x'.repeat(201) }), name],
    ['a number as name', portfolio({ name: 5 }), name],
    ['101 items', portfolio({ items: Array.from({ length: 101 }, () => ({ report_id: 1, multiplier: 1 })) }), 'В предложении больше 100 позиций.'],
    ['an item that is no object', portfolio({ items: [3] }), item(1)],
    ['a report id of 0', portfolio({ items: [{ report_id: 1, multiplier: 1 }, { report_id: 0, multiplier: 1 }] }), item(2)],
    ['a fractional report id', portfolio({ items: [{ report_id: 1.5, multiplier: 1 }] }), item(1)],
    ['a report id as text', portfolio({ items: [{ report_id: '1', multiplier: 1 }] }), item(1)],
    ['an unsafe report id', portfolio({ items: [{ report_id: 2 ** 53, multiplier: 1 }] }), item(1)],
    ['a negative multiplier', portfolio({ items: [{ report_id: 1, multiplier: -1 }] }), item(1)],
    ['a multiplier above 1000', portfolio({ items: [{ report_id: 1, multiplier: 1000.5 }] }), item(1)],
    ['a multiplier as text', portfolio({ items: [{ report_id: 1, multiplier: '1' }] }), item(1)],
    ['no multiplier', portfolio({ items: [{ report_id: 1 }] }), item(1)],
    ['a label that is no text', portfolio({ items: [{ report_id: 1, multiplier: 1, label: 3 }] }), item(1)],
  ])('%s fails with its error', (_, value, error) => {
    expect(portfolioProposalOf(value)).toEqual({ ok: false, fault: 'invalid', error })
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

  it('pass with an empty keep list, which their check finds keeps no deal', () => {
    const empty = backtest({ filter: { kind: 'symbol', keep: [] } })
    expect(backtestProposalOf(empty)).toEqual({ ok: true, proposal: empty })
  })

  it.each([
    ['another kind', backtest({ kind: 'lrv-studio.portfolio-proposal' })],
    ['a list', [backtest({})]],
  ])('%s is no proposal', (_, value) => {
    expect(backtestProposalOf(value)).toEqual({ ok: false, fault: 'kind' })
  })

  const filter = 'Фильтр предложения должен иметь kind (текст) и keep (список текстов).'
  const source = 'В предложении нет верного source_report_id (целое число больше 0).'
  it.each([
    ['a blank name', backtest({ name: '' }), 'Имя предложения пустое или длиннее 200 символов.'],
    ['a source id of -4', backtest({ source_report_id: -4 }), source],
    ['a source id as text', backtest({ source_report_id: '4' }), source],
    ['no filter', backtest({ filter: undefined }), filter],
    ['a filter without kind', backtest({ filter: { keep: ['EURUSD'] } }), filter],
    ['a text where the keep list belongs', backtest({ filter: { kind: 'symbol', keep: 'EURUSD' } }), filter],
    ['a number in the keep list', backtest({ filter: { kind: 'symbol', keep: ['EURUSD', 5] } }), filter],
    ['a preview that is a text', backtest({ preview: 'net 10' }), 'Поле preview предложения должно быть объектом.'],
  ])('%s fails with its error', (_, value, error) => {
    expect(backtestProposalOf(value)).toEqual({ ok: false, fault: 'invalid', error })
  })
})
