import { describe, expect, it } from 'vitest'
import type { WeightCandidate, WeightMetrics } from '../../src/optimizer/optimizerRecords'
import {
  cellClass,
  cellText,
  keepTopOf,
  liveBestFigures,
  nextSort,
  progressView,
  resultColumns,
  resultFigures,
  resultTitle,
  sortArrow,
  sortedResults,
  weightText,
} from '../../src/optimizer/resultRows'

function metrics(fields: Partial<WeightMetrics> = {}): WeightMetrics {
  return {
    netProfit: 1234.5,
    pf: 1.8,
    maxDd: 300,
    maxDdPct: 3,
    retDd: 4.12,
    eqDd: null,
    eqDdPct: null,
    retEqDd: null,
    avgCorr: null,
    trades: 40,
    deposit: 10000,
    ...fields,
  }
}

function candidate(weights: number[], fields: Partial<WeightMetrics> = {}): WeightCandidate {
  return { weights, metrics: metrics(fields), score: 0 }
}

const keys = (list: { key: string }[]) => list.map((c) => c.key)

describe('resultColumns', () => {
  it.each([
    ['neither', [candidate([1, 1])], ['rank', 'net', 'pf', 'dd', 'ddPct', 'retDd', 'trades', 'used']],
    ['equity', [candidate([1, 0]), candidate([1, 1], { eqDd: 10, eqDdPct: 1 })], ['rank', 'net', 'pf', 'dd', 'ddPct', 'eqDd', 'eqDdPct', 'retDd', 'trades', 'used']],
    ['correlation', [candidate([1, 1], { avgCorr: 0.2 })], ['rank', 'net', 'pf', 'dd', 'ddPct', 'retDd', 'corr', 'trades', 'used']],
  ])('with %s', (_, results, expected) => {
    expect(keys(resultColumns(results))).toEqual(expected)
  })
})

describe('sorting', () => {
  it.each([
    [{ key: 'rank', dir: 'asc' }, 'rank', { key: 'rank', dir: 'desc' }],
    [{ key: 'rank', dir: 'desc' }, 'net', { key: 'net', dir: 'desc' }],
    [{ key: 'net', dir: 'desc' }, 'net', { key: 'net', dir: 'asc' }],
    [{ key: 'net', dir: 'asc' }, 'rank', { key: 'rank', dir: 'asc' }],
  ] as const)('%o clicked on %s', (sort, key, next) => {
    expect(nextSort(sort, key)).toEqual(next)
  })

  it('marks the sorted header only', () => {
    expect([sortArrow({ key: 'pf', dir: 'asc' }, 'pf'), sortArrow({ key: 'pf', dir: 'desc' }, 'pf'), sortArrow({ key: 'pf', dir: 'asc' }, 'net')]).toEqual([' ▲', ' ▼', ''])
  })

  const results = [
    candidate([1, 1], { netProfit: 50, eqDd: 30 }),
    candidate([1, 0], { netProfit: 80, eqDd: null }),
    candidate([0, 1], { netProfit: 50, eqDd: 10 }),
    candidate([1, 1], { netProfit: 20, eqDd: null }),
  ]
  const order = (key: Parameters<typeof sortedResults>[1]['key'], dir: 'asc' | 'desc') => sortedResults(results, { key, dir }).map((r) => r.index)

  it.each([
    ['rank', 'asc', [0, 1, 2, 3]],
    ['rank', 'desc', [3, 2, 1, 0]],
    ['net', 'desc', [1, 0, 2, 3]],
    ['net', 'asc', [3, 0, 2, 1]],
    ['eqDd', 'desc', [0, 2, 1, 3]],
    ['eqDd', 'asc', [2, 0, 1, 3]],
    ['used', 'desc', [0, 3, 1, 2]],
  ] as const)('by %s %s, null values last and ties in result order', (key, dir, expected) => {
    expect(order(key, dir)).toEqual(expected)
  })
})

describe('cells', () => {
  const row = {
    candidate: candidate([1, 0, 0.5], { netProfit: -1234.5, maxDd: 2500.4, maxDdPct: 25.004, eqDd: null, avgCorr: 0.12345, pf: 0.5 }),
    index: 4,
  }
  it.each([
    ['rank', '5'],
    ['net', '-$1,234'],
    ['pf', '0.50'],
    ['dd', '$2,500'],
    ['ddPct', '25.00%'],
    ['eqDd', '—'],
    ['eqDdPct', '—'],
    ['retDd', '4.12'],
    ['corr', '0.123'],
    ['trades', '40'],
    ['used', '2'],
  ] as const)('%s shows %s', (key, text) => {
    expect(cellText(row, key)).toBe(text)
  })

  it('colours the net profit only', () => {
    expect([cellClass(row, 'net'), cellClass(row, 'pf')]).toEqual(['neg', ''])
  })
})

describe('cards', () => {
  it('the result card shows the equity and correlation figures only where the variant has them', () => {
    expect(resultFigures(metrics()).map((f) => [f.label, f.value])).toEqual([
      ['bts.thNetProfit', '$1,235'],
      ['bts.thPf', '1.80'],
      ['opt.balDd', '$300 · 3.00%'],
      ['Ret/DD', '4.12'],
      ['bts.thTrades', '40'],
    ])
    const full = resultFigures(metrics({ eqDd: 420.6, eqDdPct: 4.21, retEqDd: 2.94, avgCorr: -0.0504 }))
    expect(full.map((f) => [f.key, f.value])).toEqual([
      ['net', '$1,235'],
      ['pf', '1.80'],
      ['balDd', '$300 · 3.00%'],
      ['eqDd', '$421 · 4.21%'],
      ['retDd', '4.12'],
      ['retEqDd', '2.94'],
      ['corr', '-0.050'],
      ['trades', '40'],
    ])
    expect(full[0].cls).toBe('pos')
  })

  it('the best-so-far card', () => {
    expect(liveBestFigures(metrics({ netProfit: -5 })).map((f) => [f.label, f.value, f.cls])).toEqual([
      ['bts.thNetProfit', '-$5', 'neg'],
      ['bts.thPf', '1.80', ''],
      ['opt.balDd', '3.00%', ''],
      ['Ret/DD', '4.12', ''],
    ])
  })

  it.each([
    [0, null],
    [1, '×1'],
    [1.5, '×1.5'],
  ])('weight %d reads %s', (w, text) => {
    expect(weightText(w)).toBe(text)
  })

  it.each([
    [1, 0, { key: 'opt.result', params: {} }],
    [3, 1, { key: 'opt.resultN', params: { i: 2 } }],
  ])('title of %d results, selected %d', (count, selected, title) => {
    expect(resultTitle(count, selected)).toEqual(title)
  })
})

describe('progress and keep count', () => {
  it.each([
    [true, 0, 0, { shown: true, fill: 0, text: '0 / 0' }],
    [true, 1500, 16383, { shown: true, fill: 1500 / 16383, text: '1,500 / 16,383' }],
    [false, 0, 0, { shown: false, fill: 0, text: '0 / 0' }],
    [false, 4001, 4000, { shown: true, fill: 1, text: '4,001 / 4,000' }],
  ])('running %s, %d of %d', (running, done, total, view) => {
    expect(progressView(running, done, total, 'en-US')).toEqual(view)
  })

  it.each([
    ['1', 1],
    ['10', 10],
    ['all', Infinity],
    ['0', 1],
    ['many', 1],
  ])('variants %s keep %d', (topN, keep) => {
    expect(keepTopOf(topN)).toBe(keep)
  })
})
