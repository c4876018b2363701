import '../charts/uplotEnv'
import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import {
  PdfTradeRows,
  FOOTER_ROWS,
  PRINT_BLOCK_ROWS,
  printColumnWidths,
  printTradeBlocks,
  printTradeRows,
  printTradeRuns,
  NOTE_CHARS,
  NOTE_MAX_CHARS,
  SYMBOL_MAX_CHARS,
} from '../../src/analysis/pdfTrades'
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
      ['2', 'Sell', 'XAUUSD', '1.25', '2024-03-05 07:09', '2034.1', '2024-03-05 07:10', '1.2', '$0.00', 'sl'],
      ['pos', 'pos', 'pdf-note'],
    ],
    [
      false,
      ['2', 'Sell', '1.25', '2024-03-05 07:09', '2034.1', '2024-03-05 07:10', '1.2', '$0.00', 'sl'],
      ['pos', 'pos', 'pdf-note'],
    ],
  ])('with the symbol column %s, one text a cell', (withSymbol, texts, classes) => {
    const rows = printTradeRows(trades, { normPlMap: new Map() }, withSymbol)
    expect(rows[1]!.map((c) => c.text)).toEqual(texts)
    expect(rows[0]!.filter((c) => c.cls).map((c) => c.cls)).toEqual(classes)
  })

  it('cuts a long symbol and a long comment to their columns as text', () => {
    const long = [trade('buy', day, day, 1, { symbol: 'EURUSD.micro.ecn', commentOpen: 'x'.repeat(80) })]
    const [cells] = printTradeRows(long, { normPlMap: new Map() }, true)
    expect(cells![2]!.text).toBe('EURUSD.micr…')
    expect(cells![2]!.text).toHaveLength(SYMBOL_MAX_CHARS)
    expect(cells![9]).toEqual({ text: `${'x'.repeat(NOTE_MAX_CHARS - 1)}…`, cls: 'pdf-note' })
  })

  it('takes the normalised P/L where the statistics have one', () => {
    const rows = printTradeRows(trades, { normPlMap: new Map([[trades[0]!.ticket, -40]]) }, false)
    expect(rows[0]![7]).toEqual({ text: '-$40.00', cls: 'neg' })
  })

  it.each([
    [true, [6, 13, 10, 8, 17, 10, 17, 10, 12]],
    [false, [6, 13, 8, 17, 10, 17, 10, 12]],
  ])('with the symbol column %s, columns keep their header room and grow to their longest text', (withSymbol, mins) => {
    const rows = printTradeRows(trades, { normPlMap: new Map() }, withSymbol)
    expect(printColumnWidths(rows, withSymbol)).toEqual(mins)
    rows[0]![withSymbol ? 5 : 4] = { text: '0.000012345678', cls: '' }
    expect(printColumnWidths(rows, withSymbol)[withSymbol ? 5 : 4]).toBe(15)
  })

  it('writes a row as runs of one colour, each cell centred in its width, the comment apart', () => {
    const cells = [
      { text: '7', cls: '' },
      { text: 'Sell', cls: 'neg' },
      { text: '0.10', cls: '' },
      { text: 'ab', cls: '' },
      { text: '-$1.00', cls: 'neg' },
      { text: '$0.00', cls: '' },
      { text: 'note', cls: 'pdf-note' },
    ]
    expect(printTradeRuns(cells, [3, 6, 6, 4, 8, 7])).toEqual([
      { text: ' 7 ', cls: '' },
      { text: ' Sell ', cls: 'neg' },
      { text: ' 0.10  ab ', cls: '' },
      { text: ' -$1.00 ', cls: 'neg' },
      { text: ' $0.00 ', cls: '' },
      { text: '      note       ', cls: 'pdf-note' },
    ])
  })

  it('draws a row as one element holding a few texts, the columns lined up in characters', () => {
    const rows = printTradeRows(trades, { normPlMap: new Map() }, true)
    const widths = printColumnWidths(rows, true)
    const runs = rows.map((r) => printTradeRuns(r, widths))
    const body = mount(PdfTradeRows, { props: { rows: runs } })
    const lines = body.element.querySelectorAll('[data-testid="pdf-trade-row"]')
    expect(lines).toHaveLength(2)
    // the row, two texts and three spans of one text each (direction, P/L, comment)
    expect(countNodes(lines[1]!)).toBe(9)
    const text = lines[1]!.textContent!
    expect(text.length).toBe(widths.reduce((a, b) => a + b, 0) + NOTE_CHARS)
    expect(lines[0]!.querySelector('.pos')!.textContent!.trim()).toBe('Buy')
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

  it('write the balance curve time axis in the page date form, in UTC', () => {
    const axis = equityCurveOption(1000).axes![0]
    const values = axis.values as (u: unknown, splits: number[], i: number, space: number, incr: number) => string[]
    const day = Date.UTC(2024, 0, 3) / 1000
    expect(values({}, [day, day + 7 * 86_400], 0, 0, 7 * 86_400)).toEqual(['2024-01-03', '2024-01-10'])
    expect(values({}, [Date.UTC(2024, 2, 1) / 1000], 0, 0, 31 * 86_400)).toEqual(['2024-03'])
  })
})

describe('the printed trades in page blocks', () => {
  it.each([
    [0, []],
    [1, [1]],
    [PRINT_BLOCK_ROWS - FOOTER_ROWS, [PRINT_BLOCK_ROWS - FOOTER_ROWS]],
    // the footer never goes alone on a page: the last block leaves it room
    [PRINT_BLOCK_ROWS, [PRINT_BLOCK_ROWS - FOOTER_ROWS, FOOTER_ROWS]],
    [PRINT_BLOCK_ROWS + 1, [PRINT_BLOCK_ROWS, 1]],
    [2 * PRINT_BLOCK_ROWS - 1, [PRINT_BLOCK_ROWS, PRINT_BLOCK_ROWS - FOOTER_ROWS, FOOTER_ROWS - 1]],
    [3 * PRINT_BLOCK_ROWS - 10, [PRINT_BLOCK_ROWS, PRINT_BLOCK_ROWS, PRINT_BLOCK_ROWS - 10]],
  ])('%i rows make blocks of %j, in order', (count, sizes) => {
    const rows = Array.from({ length: count }, (_, i) => [{ text: String(i + 1), cls: '' }])
    const blocks = printTradeBlocks(rows)
    expect(blocks.map((b) => b.length)).toEqual(sizes)
    expect(blocks.flat()).toEqual(rows)
  })

  it('gives every block its own header row, the symbol column by choice', () => {
    const day0 = Date.UTC(2024, 0, 2)
    const many = Array.from({ length: PRINT_BLOCK_ROWS + 5 }, (_, i) => trade('buy', day0 + i, day0 + i + 1, 1))
    for (const withSymbol of [true, false]) {
      const rows = printTradeRows(many, { normPlMap: new Map() }, withSymbol)
      const widths = printColumnWidths(rows, withSymbol)
      const runBlocks = printTradeBlocks(rows.map((r) => printTradeRuns(r, widths)))
      const w = mount(PdfTradesTable, {
        props: { blocks: runBlocks, widths, withSymbol, complete: true },
        slots: { default: '<footer data-testid="foot">end</footer>' },
        global: { plugins: [i18nInstance] },
      })
      const heads = w.findAll('[data-testid="pdf-trades-head"]')
      expect(heads).toHaveLength(2)
      const blocks = heads.map((hd) => hd.element.parentElement!)
      expect(blocks.map((b) => b.querySelectorAll('[data-testid="pdf-trade-row"]').length)).toEqual([PRINT_BLOCK_ROWS, 5])
      for (const hd of heads) {
        const texts = hd.findAll(':scope > span').map((c) => c.text())
        expect(texts).toHaveLength(withSymbol ? 10 : 9)
        expect(texts.slice(0, 2)).toEqual(['#', 'Direction'])
        expect(texts.at(-1)).toBe('Comment')
        expect(texts.includes('Symbol')).toBe(withSymbol)
      }
      expect(w.findAll('[data-testid="pdf-trade-row"]').at(-1)!.text().trim().split(/\s+/)[0]).toBe(String(PRINT_BLOCK_ROWS + 5))
      // the footer ends the last block, on its page
      expect(w.findAll('[data-testid="foot"]')).toHaveLength(1)
      expect(w.find('[data-testid="foot"]').element.parentElement).toBe(blocks.at(-1))
      w.unmount()
    }
  })

  it('draws a block added to the list alone, the blocks before it left as they are', async () => {
    const day0 = Date.UTC(2024, 0, 2)
    const many = Array.from({ length: 6 * PRINT_BLOCK_ROWS }, (_, i) => trade('buy', day0 + i, day0 + i + 1, 1))
    const rows = printTradeRows(many, { normPlMap: new Map() }, false)
    const plain = printColumnWidths(rows, false)
    const runBlocks = printTradeBlocks(rows.map((r) => printTradeRuns(r, plain)))
    // the columns' widths, counted as each block's header reads them
    let reads = 0
    const widths = new Proxy(plain, {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) reads++
        return Reflect.get(target, key, receiver)
      },
    })
    const w = mount(PdfTradesTable, {
      props: { blocks: runBlocks.slice(0, 5), widths, withSymbol: false, complete: false },
      global: { plugins: [i18nInstance] },
    })
    const first = w.findAll('[data-testid="pdf-trade-row"]')[0]!.element
    reads = 0
    await w.setProps({ blocks: runBlocks.slice(0, 6) })
    expect(w.findAll('[data-testid="pdf-trades-head"]')).toHaveLength(6)
    expect(reads).toBe(plain.length)
    expect(w.findAll('[data-testid="pdf-trade-row"]')[0]!.element).toBe(first)
    w.unmount()
  })
})
