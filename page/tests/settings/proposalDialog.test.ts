import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import ProposalDialog from '../../src/settings/ProposalDialog.vue'
import type { BacktestProposalCheck, ResolvedPortfolioProposal } from '../../src/settings/proposalRecords'

const portfolio = (fields: Partial<ResolvedPortfolioProposal> = {}): ResolvedPortfolioProposal => ({
  proposal: { kind: 'lrv-studio.portfolio-proposal', name: '<b>x</b>', items: [] },
  resolved: [
    { report_id: 7, localName: '<i>Grid</i> EA', multiplier: 0.5 },
    { report_id: 9, localName: '#9', multiplier: 1e-7 },
  ],
  missing: [3, 11],
  ...fields,
})

const backtest = (fields: Partial<BacktestProposalCheck> = {}): BacktestProposalCheck => ({
  proposal: {
    kind: 'lrv-studio.backtest-proposal',
    name: 'Majors <script>',
    source_report_id: 4,
    filter: { kind: 'symbol', keep: ['EURUSD', 'GBPUSD'] },
    preview: { net_profit: 1520.5, profit_factor: 1.8, max_dd_pct: null, return_dd: 4.25 },
  },
  sourceName: 'Source «run»',
  keptDealCount: 42,
  ok: true,
  ...fields,
})

function dialog(props: Partial<InstanceType<typeof ProposalDialog>['$props']>) {
  return mount(ProposalDialog, { props: { portfolio: null, backtest: null, failed: null, busy: false, error: '', ...props } })
}
const text = (w: ReturnType<typeof dialog>, id: string) => w.get(`[data-testid="${id}"]`).text()

describe('the proposal dialog', () => {
  it('shows a portfolio proposal with its found items and the missing ids, as text', () => {
    const w = dialog({ portfolio: portfolio(), backtest: backtest() })
    expect(text(w, 'proposal-title')).toBe('Предложен портфель')
    expect(text(w, 'proposal-name')).toBe('<b>x</b>')
    expect(w.find('b').exists()).toBe(false)
    expect(w.findAll('[data-testid="proposal-item"]').map((r) => r.findAll('td').map((c) => c.text()))).toEqual([
      ['<i>Grid</i> EA', '×0.5'],
      ['#9', '×0.0000001'],
    ])
    expect(text(w, 'proposal-missing')).toBe('Не найдены локально: 3, 11')
    expect(w.find('[data-testid="proposal-source"]').exists()).toBe(false)
  })

  it('shows a backtest proposal with its source, count and preview', () => {
    const w = dialog({ backtest: backtest() })
    expect(text(w, 'proposal-title')).toBe('Предложен бэктест')
    expect(text(w, 'proposal-name')).toBe('Majors <script>')
    expect(text(w, 'proposal-source')).toBe('из «Source «run»» · фильтр symbol: EURUSD, GBPUSD')
    expect(text(w, 'proposal-deals')).toBe('Сделок в новом бэктесте: 42')
    expect(text(w, 'proposal-preview')).toBe('net 1520.5 · PF 1.8 · DD% — · Ret/DD 4.25')
    expect(w.find('[data-testid="proposal-check-error"]').exists()).toBe(false)
    const bare = dialog({ backtest: backtest({ proposal: { ...backtest().proposal, preview: undefined } }) })
    expect(bare.find('[data-testid="proposal-preview"]').exists()).toBe(false)
  })

  it.each([
    ['a portfolio with found items', { portfolio: portfolio() }, false],
    ['a portfolio without found items', { portfolio: portfolio({ resolved: [] }) }, true],
    ['a good portfolio before a backtest that is not ok', { portfolio: portfolio(), backtest: backtest({ ok: false }) }, false],
    ['a backtest that is ok', { backtest: backtest() }, false],
    ['a backtest that is not ok', { backtest: backtest({ ok: false, error: 'После фильтра не осталось сделок.' }) }, true],
    ['only a failed look-up', { failed: 'portfolio' as const, error: 'database is locked' }, true],
    ['busy', { portfolio: portfolio(), busy: true }, true],
  ])('with %s has create disabled: %s', (_, props, disabled) => {
    const w = dialog(props)
    expect(w.get('[data-testid="proposal-create"]').attributes('disabled') !== undefined).toBe(disabled)
  })

  it('shows the check and the creation errors, "…" while busy, and tells accept and dismiss', async () => {
    const w = dialog({ backtest: backtest({ ok: false, error: 'Исходный бэктест #4 не найден локально.' }), error: 'disk full', busy: true })
    expect(text(w, 'proposal-check-error')).toBe('Исходный бэктест #4 не найден локально.')
    expect(text(w, 'proposal-error')).toBe('disk full')
    expect(text(w, 'proposal-create')).toBe('…')
    const failed = dialog({ failed: 'portfolio', error: 'database is locked' })
    expect([text(failed, 'proposal-title'), text(failed, 'proposal-error')]).toEqual(['Предложен портфель', 'database is locked'])

    const ready = dialog({ portfolio: portfolio() })
    expect(text(ready, 'proposal-create')).toBe('Создать')
    await ready.get('[data-testid="proposal-create"]').trigger('click')
    await ready.get('[data-testid="proposal-decline"]').trigger('click')
    await ready.get('.proposal-box').trigger('click')
    await ready.get('[data-testid="proposal-dialog"]').trigger('click')
    expect(ready.emitted('accept')).toHaveLength(1)
    expect(ready.emitted('dismiss')).toHaveLength(2)
  })
})
