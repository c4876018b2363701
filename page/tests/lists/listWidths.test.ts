// The group tables' figure columns widen to their widest text over every group, never below their
// own widths, and the blocks' least width follows.
import { describe, expect, it } from 'vitest'
import { BACKTEST_FIXED_WIDTH, backtestWidthColumns } from '../../src/lists/backtestTexts'
import { listWidthStyle } from '../../src/lists/listWidths'

describe('the list columns widths', () => {
  it.each<[string, Record<string, string>[], Record<string, string>]>([
    ['short figures keep the own widths', [{ dd: '1.38%', symbol: 'EURUSD' }], { '--lt-w-dd': '4.5em', '--lt-w-symbol': '5.5em' }],
    // 8 characters of the monospaced font, 10 letters of the proportional one
    ['a long one widens its column', [{ dd: '1.38%' }, { dd: '1900.81%', symbol: 'XAUUSD.PRO' }], { '--lt-w-dd': '4.96em', '--lt-w-symbol': '7em' }],
  ])('%s', (_, rows, widths) => {
    const style = listWidthStyle(backtestWidthColumns, rows, BACKTEST_FIXED_WIDTH)
    expect(style).toMatchObject(widths)
    expect(style['--lt-min']).toContain(`${BACKTEST_FIXED_WIDTH} + (`)
    expect(style['--lt-min']).toContain(widths['--lt-w-dd'])
  })
})
