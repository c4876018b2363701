import { afterEach, describe, expect, it } from 'vitest'
import { readPortfolioSettings, resetPortfolioSettings, savePortfolioSettings } from '../../src/dashboard/portfolioSettings'
import { defaultAnalysisSettings } from '../../src/stats/analysisSettings'

afterEach(() => localStorage.clear())

const KEY = 'lrv.pf.cfg.7'
const defaults = defaultAnalysisSettings()

describe("a portfolio's stored analysis settings", () => {
  it.each([
    ['nothing', null, {}],
    ['a text that is not JSON', '{oops', {}],
    ['a list', '[1,2]', {}],
    ['a number', '5', {}],
    ['null', 'null', {}],
    ['unknown keys', '{"theme":"dark","__proto__":{"customBalance":1}}', {}],
    ['a balance as text', '{"customBalance":"5000"}', {}],
    ['a balance', '{"customBalance":5000}', { customBalance: 5000 }],
    ['symbols of the wrong kind', '{"symbols":"EURUSD"}', {}],
    ['symbols with a number', '{"symbols":["EURUSD",4]}', {}],
    ['symbols', '{"symbols":["EURUSD"]}', { symbols: ['EURUSD'] }],
    ['weekdays out of range', '{"days":[0,8]}', {}],
    ['hours out of range', '{"timeRanges":[{"from":0,"to":24}]}', {}],
    ['a date of another form', '{"dateFrom":"05/03/2024"}', {}],
    ['lot normalisation and a fixed lot', '{"lotNormalize":true,"defaultLot":0.1,"commentSearch":"grid"}', { commentSearch: 'grid' }],
  ])('read %s as the defaults with %j', (_, text, fields) => {
    if (text !== null) localStorage.setItem(KEY, text)
    const settings = readPortfolioSettings(7)
    expect(settings).toEqual({ ...defaults, ...fields })
    expect(Object.keys(settings)).toEqual(Object.keys(defaults))
  })

  it('are saved without lot rescaling under the portfolio’s key and removed by a reset', () => {
    const saved = savePortfolioSettings(7, { ...defaults, customBalance: 2500, lotNormalize: true, defaultLot: 0.5 })
    expect(saved).toEqual({ ...defaults, customBalance: 2500 })
    expect(JSON.parse(localStorage.getItem(KEY)!)).toEqual(saved)
    expect(readPortfolioSettings(7)).toEqual(saved)
    expect(readPortfolioSettings(8)).toEqual(defaults)
    expect(resetPortfolioSettings(7)).toEqual(defaults)
    expect(localStorage.getItem(KEY)).toBeNull()
  })
})
