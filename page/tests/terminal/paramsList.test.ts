import { describe, expect, it } from 'vitest'
import { countNamedParams, numberEditorValue, paramEditor, serializeParams, type EaParam } from '../../src/terminal/paramsList'

function row(name: string, value: string | number, kind = 'param', ptype = 'string'): EaParam {
  return { name, value, kind, ptype }
}

describe('countNamedParams', () => {
  it.each([
    [[], 0],
    [[row('Lots', '0.1'), row('Stop', 50, 'param', 'int')], 2],
    [[row('Main', '', 'group'), row('Lots', '0.1')], 1],
    [[row('Main', '', 'group'), row('Risk', '', 'group')], 0],
    [[row('  ', '1'), row('', '2'), row('Lots', '0.1')], 1],
    [[row('Named', '1', '')], 1],
  ])('%j counts %i', (rows, n) => {
    expect(countNamedParams(rows)).toBe(n)
  })
})

describe('serializeParams', () => {
  it('keeps headings and named rows in order, values as text, and drops blank names', () => {
    const rows = [
      row('Main', '', 'group'),
      row('Lots', 0.1, 'param', 'double'),
      row(' ', 'lost'),
      row('Stop', 50, 'param', 'int'),
      row('Comment', 'x y'),
      row('Flag', 'True', 'param', 'bool'),
      row('Blank', '', 'param', 'int'),
    ]
    expect(serializeParams(rows)).toEqual([
      { name: 'Main', value: '', kind: 'group' },
      { name: 'Lots', value: '0.1', kind: 'param' },
      { name: 'Stop', value: '50', kind: 'param' },
      { name: 'Comment', value: 'x y', kind: 'param' },
      { name: 'Flag', value: 'True', kind: 'param' },
      { name: 'Blank', value: '', kind: 'param' },
    ])
  })

  it.each([
    [0.30000000000000004, '0.30000000000000004'],
    [1e-7, '1e-7'],
    [-2, '-2'],
    [1.5, '1.5'],
  ])('writes the number %d as %j', (value, text) => {
    expect(serializeParams([row('X', value)])[0].value).toBe(text)
  })
})

describe('numberEditorValue', () => {
  it.each([
    ['12', 12],
    ['-0.5', -0.5],
    ['', ''],
    ['  ', '  '],
    ['1e999', '1e999'],
    ['-1e999', '-1e999'],
    ['Infinity', 'Infinity'],
    ['abc', 'abc'],
  ])('%j is stored as %j', (text, value) => {
    expect(numberEditorValue(text)).toBe(value)
  })
})

describe('paramEditor', () => {
  it.each([
    ['bool', 'bool'],
    ['int', 'int'],
    ['double', 'double'],
    ['string', 'text'],
    ['color', 'text'],
  ])('%j edits as %j', (ptype, editor) => {
    expect(paramEditor(ptype)).toBe(editor)
  })
})
