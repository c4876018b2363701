import { beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { manualSymbolForServer, rememberManualSymbol } from '../../src/terminal/manualSymbolMap'
import { storedJson } from '../../src/kit/storedSettings'

const KEY = 'lrv.manualSymbolMap'

beforeEach(() => localStorage.clear())

describe('the manual symbol map', () => {
  it.each([
    [null, 'Demo', 'EURUSD'],
    ['{"Demo":"EURUSD.c"}', 'Demo', 'EURUSD.c'],
    ['{"Demo":"EURUSD.c"}', 'Live', 'EURUSD'],
    ['{"Demo":"EURUSD.c"}', '', 'EURUSD'],
    ['{"Demo":7}', 'Demo', 'EURUSD'],
    ['not json', 'Demo', 'EURUSD'],
    ['["Demo"]', 'Demo', 'EURUSD'],
  ])('stored %j offers for %j the symbol %j', (stored, server, symbol) => {
    if (stored !== null) localStorage.setItem(KEY, stored)
    expect(manualSymbolForServer(server)).toBe(symbol)
  })

  it('changes one entry of what is stored now, so an entry written elsewhere meanwhile stays', async () => {
    localStorage.setItem(KEY, '{"A":"a1"}')
    // another view wrote its entry after this one had read the map
    const elsewhere = storedJson<Record<string, string>>(KEY, {})
    elsewhere.value = { ...elsewhere.value, B: 'b1' }
    await nextTick()
    rememberManualSymbol('C', 'c1')
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ A: 'a1', B: 'b1', C: 'c1' })
    rememberManualSymbol('A', 'a2')
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual({ A: 'a2', B: 'b1', C: 'c1' })
  })

  it.each([
    ['', 'EURUSD.c'],
    ['Demo', ''],
  ])('stores nothing for server %j and symbol %j', (server, symbol) => {
    rememberManualSymbol(server, symbol)
    expect(localStorage.getItem(KEY)).toBeNull()
  })
})
