import { describe, expect, it } from 'vitest'
import { formatSymbolsFull, formatSymbolsShort, type SymbolList } from '../../src/kit/symbolLists'

describe('symbol lists', () => {
  it.each<[SymbolList, string, string]>([
    [null, '—', ''],
    [undefined, '—', ''],
    ['', '—', ''],
    [' , ,, ', '—', ''],
    [[], '—', ''],
    ['EURUSD', 'EURUSD', 'EURUSD'],
    [' EURUSD ', 'EURUSD', 'EURUSD'],
    ['EURUSD , GBPUSD ,  XAUUSD', 'EURUSD +2', 'EURUSD, GBPUSD, XAUUSD'],
    ['EURUSD,GBPUSD', 'EURUSD +1', 'EURUSD, GBPUSD'],
    ['EURUSD,,GBPUSD,', 'EURUSD +1', 'EURUSD, GBPUSD'],
    [['XAUUSD'], 'XAUUSD', 'XAUUSD'],
    [['A', 'B', 'C', 'D'], 'A +3', 'A, B, C, D'],
  ])('%j reads %j short and %j in full', (symbols, short, full) => {
    expect(formatSymbolsShort(symbols)).toBe(short)
    expect(formatSymbolsFull(symbols)).toBe(full)
  })
})
