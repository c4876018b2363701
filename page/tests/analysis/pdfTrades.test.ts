import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { PdfTradeRows, PRINT_BLOCK_ROWS, printTradeBlocks, printTradeRows } from '../../src/analysis/pdfTrades'
import PdfTradesTable from '../../src/analysis/PdfTradesTable.vue'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { equityCurveOption, miniBarOption } from '../../src/analysis/pdfCharts'
import { trade } from './tradeFixture'

const day = Date.UTC(2024, 2, 5, 7, 9)
const trades = [
  trade('buy', day, day + 3_600_000, 12.5, { symbol: 'EURUSD', commentOpen: 'alpha', volume: 0.1 }),
  trade('sell', day, day + 60_000, -0.001, { symbol: 'XAUUSD', commentOpen: '', commentClose: 'sl', volume: 1.25, openPrice: 2034.1 }),
]

describe('the rows of the printed trades table', () => {
  it.each([
    [
      true,
      ['2', 'Sell', 'XAUUSD', '1.25', '05.03.2024 07:09', '2034.1', '05.03.2024 07:10', '1.2', '$0.00', 'sl'],
      ['pos', 'pdf-clip', 'pos', 'pdf-note'],
    ],
    [
      false,
      ['2', 'Sell', '1.25', '05.03.2024 07:09', '2034.1', '05.03.2024 07:10', '1.2', '$0.00', 'sl'],
      ['pos', 'pos', 'pdf-note'],
    ],
  ])('with the symbol column %s, one text a cell', (withSymbol, texts, classes) => {
    const rows = printTradeRows(trades, { normPlMap: new Map() }, withSymbol)
    expect(rows[1]!.map((c) => c.text)).toEqual(texts)
    expect(rows[0]!.filter((c) => c.cls).map((c) => c.cls)).toEqual(classes)
  })

  it.each([
    [true, [2, 9]],
    [false, [8]],
  ])('with the symbol column %s, only the cells of outside text clip', (withSymbol, clipped) => {
    const rows = printTradeRows(trades, { normPlMap: new Map() }, withSymbol)
    for (const cells of rows) {
      const at = cells.flatMap((c, i) => (c.cls === 'pdf-clip' || c.cls === 'pdf-note' ? [i] : []))
      expect(at).toEqual(clipped)
    }
  })

  it('takes the normalised P/L where the statistics have one', () => {
    const rows = printTradeRows(trades, { normPlMap: new Map([[trades[0]!.ticket, -40]]) }, false)
    expect(rows[0]![7]).toEqual({ text: '-$40.00', cls: 'neg' })
  })

  it('draws a tr of td elements each holding its text alone', () => {
    const rows = printTradeRows(trades, { normPlMap: new Map() }, true)
    const body = mount(PdfTradeRows, { props: { rows }, attachTo: document.createElement('table') })
    const tr = body.element.querySelectorAll('tr')
    expect(tr).toHaveLength(2)
    // a row is its tr, ten cells and ten texts
    expect(countNodes(tr[1]!)).toBe(21)
    expect(tr[0]!.querySelector('td.pos')!.textContent).toBe('Buy')
    body.unmount()
  })
})

function countNodes(node: Node): number {
  let n = 1
  node.childNodes.forEach((c) => (n += countNodes(c)))
  return n
}

describe('the printed charts', () => {
  it('lay out in canvas pixels at the given density', () => {
    const spec = { labels: ['a'], series: [{ name: '', values: [1], colors: ['#000'] }], maxWidth: 40 }
    const single = miniBarOption(spec)
    const double = miniBarOption(spec, 2)
    expect(double.padding).toEqual(single.padding!.map((p) => (p as number) * 2))
    expect(double.axes!.map((a) => [a.size, a.font, a.grid?.width])).toEqual([
      [40, '17px sans-serif', 2],
      [88, '17px sans-serif', 2],
    ])
    const curve = equityCurveOption(1000, 2)
    expect(curve.axes!.map((a) => a.font)).toEqual(['18px sans-serif', '18px sans-serif'])
    expect(curve.series[1]!.width).toBeCloseTo(3.2, 10)
  })
})

describe('the printed trades in page blocks', () => {
  it.each([
    [0, []],
    [1, [1]],
    [PRINT_BLOCK_ROWS, [PRINT_BLOCK_ROWS]],
    [PRINT_BLOCK_ROWS + 1, [PRINT_BLOCK_ROWS, 1]],
    [3 * PRINT_BLOCK_ROWS - 1, [PRINT_BLOCK_ROWS, PRINT_BLOCK_ROWS, PRINT_BLOCK_ROWS - 1]],
  ])('%i rows make blocks of %j, in order', (count, sizes) => {
    const rows = Array.from({ length: count }, (_, i) => [{ text: String(i + 1), cls: '' }])
    const blocks = printTradeBlocks(rows)
    expect(blocks.map((b) => b.length)).toEqual(sizes)
    expect(blocks.flat()).toEqual(rows)
  })

  it('gives every block its own table and header row, the symbol column by choice', () => {
    const day0 = Date.UTC(2024, 0, 2)
    const many = Array.from({ length: PRINT_BLOCK_ROWS + 5 }, (_, i) => trade('buy', day0 + i, day0 + i + 1, 1))
    for (const withSymbol of [true, false]) {
      const rows = printTradeRows(many, { normPlMap: new Map() }, withSymbol)
      const w = mount(PdfTradesTable, { props: { rows, withSymbol }, global: { plugins: [i18nInstance] } })
      const tables = w.findAll('table')
      expect(tables.map((t) => t.findAll('tbody tr').length)).toEqual([PRINT_BLOCK_ROWS, 5])
      for (const t of tables) {
        const heads = t.findAll('thead th').map((th) => th.text())
        expect(heads).toHaveLength(withSymbol ? 10 : 9)
        expect(heads.slice(0, 2)).toEqual(['#', 'Direction'])
        expect(heads.includes('Symbol')).toBe(withSymbol)
      }
      expect(w.findAll('tbody tr').at(-1)!.find('td').text()).toBe(String(PRINT_BLOCK_ROWS + 5))
      w.unmount()
    }
  })
})
