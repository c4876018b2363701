import { describe, expect, it } from 'vitest'
import { dayMs, runsSpan } from '../../src/dashboard/runSpan'

const day = (text: string) => Date.UTC(Number(text.slice(0, 4)), Number(text.slice(5, 7)) - 1, Number(text.slice(8, 10)))

describe('dayMs', () => {
  it.each([
    ['2024-01-01', day('2024-01-01')],
    ['2024.12.31', day('2024-12-31')],
    [' 2024-03-05 07:00 ', day('2024-03-05')],
    ['', null],
    [null, null],
    ['H1', null],
  ])('reads %j', (text, ms) => {
    expect(dayMs(text)).toBe(ms)
  })
})

describe('runsSpan', () => {
  it.each([
    ['one run', [{ date_from: '2024-01-01', date_to: '2024-12-31' }], { fromMs: day('2024-01-01'), toMs: day('2024-12-31') }],
    ['a one-day run', [{ date_from: '2024-05-02', date_to: '2024-05-02' }], { fromMs: day('2024-05-02'), toMs: day('2024-05-02') }],
    [
      'runs together, first start to last end',
      [
        { date_from: '2024-03-01', date_to: '2024-06-30' },
        { date_from: '2023-01-01', date_to: '2023-12-31' },
      ],
      { fromMs: day('2023-01-01'), toMs: day('2024-06-30') },
    ],
    [
      'a run without both dates, or with them reversed, left out',
      [
        { date_from: '2022-01-01', date_to: null },
        { date_from: '2025-01-01', date_to: '2021-01-01' },
        { date_from: '2024-01-01', date_to: '2024-02-01' },
      ],
      { fromMs: day('2024-01-01'), toMs: day('2024-02-01') },
    ],
    ['no run with dates', [{ date_from: null, date_to: null }], null],
    ['no run', [], null],
  ])('%s', (_, runs, span) => {
    expect(runsSpan(runs)).toEqual(span)
  })
})
