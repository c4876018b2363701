import { describe, expect, it } from 'vitest'
import { parseInputLine } from '../../src/reports/inputLine'
import { parseReportInteger, parseReportNumber } from '../../src/reports/reportNumbers'
import { parseReportTime } from '../../src/reports/reportTime'

describe('parseReportNumber', () => {
  it.each([
    ['1 234.56', 1234.56],
    ['-1 234.56', -1234.56],
    ['12.34%', 12.34],
    ['1,234.56', 1234.56],
    ['0,5', 5],
    ['5-3', 5],
    ['1.2.3', 1.2],
    ['--5', 0],
    ['n/a', 0],
    ['', 0],
    ['-', 0],
    ['.', 0],
    ['.5', 0.5],
    ['-.5', -0.5],
    ['7.', 7],
    ['  $ 10 000.00 USD ', 10000],
    ['1'.repeat(400), 0],
    ['-0.00', 0],
    ['-7.', -7],
    ['-.', 0],
    ['..5', 0],
    ['+5', 5],
    ['1e5', 15],
    ['0.1', 0.1],
    ['123456789012.345', 123456789012.345],
    ['0.000000000000000001234', 1.234e-18],
    ['9007199254740993', 9007199254740992],
    ['1 234 567 890 123 456 789', 1234567890123456789],
  ])('%j -> %s', (text, expected) => {
    expect(parseReportNumber(text)).toBe(expected)
  })

  // The rule as written: delete what does not count, read the number at the start.
  function byTheRule(text: string): number {
    const kept = text.trim().replace(/[^0-9.-]/g, '')
    const match = /^-?(?:\d+(?:\.\d*)?|\.\d+)/.exec(kept)
    const value = match ? Number(match[0]) : 0
    return Number.isFinite(value) ? value + 0 : 0
  }

  it('reads random texts as the rule does', () => {
    const alphabet = ['0', '1', '5', '9', '.', '-', ' ', ',', '%', 'a', '\u00a0', '$', '12345678', '00000']
    let x = 99
    for (let n = 0; n < 20000; n++) {
      let text = ''
      const length = n % 12
      for (let i = 0; i < length; i++) {
        x = (x * 1103515245 + 12345) >>> 0
        text += alphabet[(x >>> 16) % alphabet.length]
      }
      expect([text, parseReportNumber(text)]).toEqual([text, byTheRule(text)])
    }
  })
})

describe('parseReportInteger', () => {
  it.each([
    ['12.9', 12],
    ['-12.9', -12],
    ['-0.5', 0],
    ['2 345 678', 2345678],
    ['x', 0],
  ])('%j -> %s', (text, expected) => {
    expect(parseReportInteger(text)).toBe(expected)
  })
})

describe('parseReportTime', () => {
  it.each([
    ['2024.01.02 09:30:15', Date.UTC(2024, 0, 2, 9, 30, 15)],
    ['2024.01.02 09:30', Date.UTC(2024, 0, 2, 9, 30, 0)],
    ['  2024.01.02\u00a0\u00a009:30  ', Date.UTC(2024, 0, 2, 9, 30, 0)],
    ['1970.01.01 00:00:00', 0],
    ['2024.13.45 25:61:61', Date.UTC(2024, 12, 45, 25, 61, 61)],
    ['2024.01.02\t09:30', Date.UTC(2024, 0, 2, 9, 30, 0)],
  ])('%j -> %s', (text, expected) => {
    expect(parseReportTime(text)).toBe(expected)
  })

  it.each(['2024.01.02', '2024-01-02 09:30', '2024.01.02 9:30', '2024.01.02 09:30:15 x', 'x 2024.01.02 09:30', ''])(
    '%j reads as no time',
    (text) => {
      expect(parseReportTime(text)).toBeNull()
    },
  )
})

describe('parseInputLine', () => {
  it.each<[string[], Record<string, string>]>([
    [['Lots=0.1'], { Lots: '0.1' }],
    [['a=b=c'], { a: 'b=c' }],
    [['Comment='], { Comment: '' }],
    [['no equals sign'], {}],
    [['<unnamed>=3'], {}],
    [['=5'], {}],
    [['  = 5'], {}],
    [['--=5'], {}],
    [[' Risk % = 2 '], { 'Risk %': '2' }],
    [['Lots=0.1', 'Lots=0.2'], { Lots: '0.2' }],
  ])('%j -> %j', (lines, expected) => {
    const inputs: Record<string, string> = {}
    for (const line of lines) parseInputLine(line, inputs)
    expect(inputs).toEqual(expected)
  })

  it('keeps a name that an object would treat specially', () => {
    const inputs: Record<string, string> = {}
    parseInputLine('__proto__=x', inputs)
    expect(Object.keys(inputs)).toEqual(['__proto__'])
    expect(JSON.parse(JSON.stringify(inputs))).toEqual(JSON.parse('{"__proto__":"x"}'))
  })
})
