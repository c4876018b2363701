import { describe, expect, it } from 'vitest'
import type { MessageContext } from 'vue-i18n'
import { compileText, fillValue, plainDecimal, resolveMessage } from '../../src/i18n/messageFormat'

const run = (text: string, named: Record<string, unknown>) =>
  compileText(text)({ named: (name: string) => named[name] } as unknown as MessageContext)

describe('plain decimals', () => {
  it.each([
    [1500, '1500'],
    [12.5, '12.5'],
    [0, '0'],
    [-0, '0'],
    [123456789012, '123456789012'],
    [1e21, '1000000000000000000000'],
    [-2.5e22, '-25000000000000000000000'],
    [1e-7, '0.0000001'],
    [-1.25e-9, '-0.00000000125'],
    [Number.MAX_SAFE_INTEGER, '9007199254740991'],
    [NaN, 'NaN'],
    [Infinity, 'Infinity'],
  ])('%s reads %j', (value, expected) => {
    expect(plainDecimal(value)).toBe(expected)
    if (Number.isFinite(value)) expect(Number(plainDecimal(value)) === value).toBe(true)
  })

  it.each([
    ['text', 'text'],
    [7, '7'],
    [null, ''],
    [undefined, ''],
  ])('fills %j as %j', (value, expected) => {
    expect(fillValue(value)).toBe(expected)
  })
})

describe('compiled texts', () => {
  it.each([
    ['{a}{b}', { a: 1, b: 2 }, '12'],
    ['x {a-b} {c$d} {_e}', { 'a-b': 'A', c$d: 'C', _e: 'E' }, 'x A C E'],
    ['{ n } and {n}', { n: 3 }, '{ n } and 3'],
    ['lone { brace', { n: 3 }, 'lone { brace'],
    ['{1n} stays', { '1n': 3 }, '{1n} stays'],
    ['@:other | plural', {}, '@:other | plural'],
    ['{n}', { n: '{n}' }, '{n}'],
  ])('%j with %j gives %j', (text, named, expected) => {
    expect(run(text, named)).toBe(expected)
  })
})

describe('resolving a key', () => {
  const tree = { sec: { key: () => 'x', group: { leaf: () => 'y' } } }

  it('finds only compiled texts along own entries', () => {
    expect(typeof resolveMessage(tree, 'sec.key')).toBe('function')
    expect(typeof resolveMessage(tree, 'sec.group.leaf')).toBe('function')
    for (const path of ['sec', 'sec.group', 'sec.missing', 'sec.key.deeper', 'sec.toString', 'toString', 'sec..key', '']) {
      expect([path, resolveMessage(tree, path)]).toEqual([path, false])
    }
  })
})
