import { describe, expect, it } from 'vitest'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'
import { filterTrades } from '../../src/stats/filters'
import type { AnalysisSettings } from '../../src/stats/records'
import { trade, utc } from '../fixtures/tradeFactory'

const trades = [
  trade({ ticket: 1, symbol: 'EURUSD', openTimeMs: utc('2024-03-04 09:30'), commentOpen: 'Grid A' }),
  trade({ ticket: 2, symbol: 'GBPUSD', openTimeMs: utc('2024-03-05 23:59'), commentOpen: 'grid b' }),
  trade({ ticket: 3, symbol: 'EURUSD', openTimeMs: utc('2024-03-10 00:15'), commentOpen: null }),
  trade({ ticket: 4, symbol: 'USDJPY', openTimeMs: utc('2024-03-06 14:00'), commentOpen: 'Scalp' }),
  trade({ ticket: 5, symbol: 'XAUUSD', openTimeMs: utc('2024-03-07 02:00'), commentOpen: 'ÄRGER Über' }),
]

describe('filterTrades', () => {
  it.each<[string, Partial<AnalysisSettings>, number[]]>([
    ['defaults keep everything', {}, [1, 2, 3, 4, 5]],
    ['symbols', { symbols: ['EURUSD'] }, [1, 3]],
    ['symbols match exactly', { symbols: ['eurusd', 'EUR'] }, []],
    ['an empty symbol list filters nothing', { symbols: [] }, [1, 2, 3, 4, 5]],
    ['dateFrom keeps that day and later', { dateFrom: '2024-03-05' }, [2, 3, 4, 5]],
    ['dateTo keeps that whole day', { dateTo: '2024-03-05' }, [1, 2]],
    ['dateFrom and dateTo', { dateFrom: '2024-03-05', dateTo: '2024-03-06' }, [2, 4]],
    ['empty date texts filter nothing', { dateFrom: '', dateTo: '' }, [1, 2, 3, 4, 5]],
    ['Sunday is 7', { days: [7] }, [3]],
    ['Monday and Wednesday', { days: [1, 3] }, [1, 4]],
    ['an empty day list filters nothing', { days: [] }, [1, 2, 3, 4, 5]],
    ['a range from 22 to 2 matches no hour', { timeRanges: [{ from: 22, to: 2 }] }, []],
    ['both range ends count', { timeRanges: [{ from: 9, to: 9 }, { from: 23, to: 23 }] }, [1, 2]],
    ['ranges start at hour 0', { timeRanges: [{ from: 0, to: 2 }] }, [3, 5]],
    ['comments match exactly, absent as empty', { comments: ['Scalp', ''] }, [3, 4]],
    ['comments are case sensitive', { comments: ['grid a'] }, []],
    ['comment search ignores case and trims', { commentSearch: '  GRID ' }, [1, 2]],
    ['comment search lower-cases beyond ASCII', { commentSearch: 'ärger über' }, [5]],
    ['a blank comment search filters nothing', { commentSearch: '   ' }, [1, 2, 3, 4, 5]],
    ['every counting filter must hold', { symbols: ['EURUSD'], days: [1, 7], commentSearch: 'grid' }, [1]],
  ])('%s', (_name, changes, expected) => {
    const settings = { ...defaultAnalysisSettings(), ...changes }
    expect(filterTrades(trades, settings).map((t) => t.ticket)).toEqual(expected)
  })

  it('keeps the given order', () => {
    const reversed = [...trades].reverse()
    expect(filterTrades(reversed, defaultAnalysisSettings()).map((t) => t.ticket)).toEqual([5, 4, 3, 2, 1])
  })
})

describe('defaultAnalysisSettings', () => {
  it('has every field, in the stored order, null but lotNormalize', () => {
    expect(JSON.stringify(defaultAnalysisSettings())).toBe(
      '{"customBalance":null,"symbols":null,"dateFrom":null,"dateTo":null,"days":null,"timeRanges":null,' +
        '"lotNormalize":false,"defaultLot":null,"comments":null,"commentSearch":null}',
    )
  })

  it('answers a new record each time', () => {
    const a = defaultAnalysisSettings()
    a.symbols = ['X']
    expect(defaultAnalysisSettings().symbols).toBeNull()
  })
})
