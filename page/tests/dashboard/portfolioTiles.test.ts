import { describe, expect, it } from 'vitest'
import { i18nInstance } from '../../src/i18n/localeSetup'
import { portfolioTiles } from '../../src/dashboard/portfolioOverview'
import { computeStats } from '../../src/stats/stats'
import { tradesWithResults } from '../fixtures/tradeFactory'

const t = (key: string) => i18nInstance.global.t(key)
const stats = computeStats(tradesWithResults([40, -25, 10]), 1000)

describe('the portfolio equity drawdown tile', () => {
  it.each<[string, Parameters<typeof portfolioTiles>[2], string, string]>([
    ['the reconstruction figures', { dd: 80.4, pct: 7.31, quality: 100 }, '$80', '7.31% · M1 '],
    ['the quality beside the kind when under 100 %', { dd: 80.4, pct: 7.31, quality: 99 }, '$80', '7.31% · M1 · MQ 99.0% '],
    ['a dash for a reconstruction that measured no drawdown', { dd: null, pct: null, quality: 0 }, '—', '— · M1 · MQ 0.0% '],
    ['a reconstruction from ticks named as such', { dd: 80.4, pct: 7.31, quality: 99, kind: 'ticks' }, '$80', '7.31% · Ticks · MQ 99.0% '],
  ])('shows %s', (_name, recon, value, line) => {
    const tile = portfolioTiles(stats, 1000, recon, t)[7]
    expect([tile.label, tile.value, tile.line.map((p) => p.text).join('')]).toEqual(['Max Equity DD', value, line])
  })
})
