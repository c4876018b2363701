import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { storedBool, storedJson, storedNumber, storedString } from '../../src/kit/storedSettings'

const KEY = 'lrv.test.value'

beforeEach(() => localStorage.clear())
afterEach(() => localStorage.clear())

function stored(text: string | null) {
  if (text !== null) localStorage.setItem(KEY, text)
}

describe('initial values', () => {
  it.each([
    [null, 'fallback', 'fallback'],
    ['', 'fallback', ''],
    ['saved', 'fallback', 'saved'],
    [' padded ', 'x', ' padded '],
  ])('storedString over %j with default %j reads %j', (text, fallback, expected) => {
    stored(text)
    expect(storedString(KEY, fallback).value).toBe(expected)
  })

  it.each([
    [null, 280, 280],
    ['', 280, 0],
    ['350', 280, 350],
    ['12.5', 0, 12.5],
    [' 42 ', 0, 42],
    ['-3', 0, -3],
    ['abc', 280, NaN],
    ['12px', 280, NaN],
  ])('storedNumber over %j with default %j reads %j', (text, fallback, expected) => {
    stored(text)
    expect(storedNumber(KEY, fallback).value).toBe(expected)
  })

  it.each([
    [null, true, true],
    [null, false, false],
    ['1', false, true],
    ['0', true, false],
    ['true', true, false],
    ['', true, false],
    ['yes', true, false],
  ])('storedBool over %j with default %j reads %j', (text, fallback, expected) => {
    stored(text)
    expect(storedBool(KEY, fallback).value).toBe(expected)
  })

  it.each([
    [null, { a: 1 }, { a: 1 }],
    ['', { a: 1 }, { a: 1 }],
    ['{"b":[1,2]}', { a: 1 }, { b: [1, 2] }],
    ['[1,"x",null]', [], [1, 'x', null]],
    ['not json', ['d'], ['d']],
    ['{"a":', { a: 1 }, { a: 1 }],
    ['5', 0, 5],
  ])('storedJson over %j with default %j reads %j', (text, fallback, expected) => {
    stored(text)
    expect(storedJson<unknown>(KEY, fallback).value).toEqual(expected)
  })
})

describe('writing', () => {
  it('writes nothing when a value is created, over an absent or a bad key', () => {
    storedString(KEY, 'x')
    storedNumber(KEY, 1)
    storedBool(KEY, true)
    storedJson(KEY, { a: 1 })
    expect(localStorage.getItem(KEY)).toBeNull()
    stored('not json')
    storedJson(KEY, { a: 1 })
    expect(localStorage.getItem(KEY)).toBe('not json')
  })

  it.each([
    ['string', () => storedString(KEY, ''), 'hello', 'hello'],
    ['string emptied', () => storedString(KEY, 'x'), '', ''],
    ['number', () => storedNumber(KEY, 0), 700, '700'],
    ['fraction', () => storedNumber(KEY, 0), 0.25, '0.25'],
    ['bool on', () => storedBool(KEY, false), true, '1'],
    ['bool off', () => storedBool(KEY, true), false, '0'],
    ['json', () => storedJson<unknown>(KEY, null), { a: [1, 2] }, '{"a":[1,2]}'],
  ])('a %s change is stored at once as its text', (_, make, next, text) => {
    const value = make() as { value: unknown }
    value.value = next
    expect(localStorage.getItem(KEY)).toBe(text)
  })

  it('stores the whole JSON value after a change deep inside it', () => {
    const value = storedJson(KEY, { list: [1], inner: { on: false } })
    value.value.list.push(2)
    expect(localStorage.getItem(KEY)).toBe('{"list":[1,2],"inner":{"on":false}}')
    value.value.inner.on = true
    expect(localStorage.getItem(KEY)).toBe('{"list":[1,2],"inner":{"on":true}}')
  })

  it('does not change the default given for later values', () => {
    const fallback = { list: [1] }
    storedJson(KEY, fallback).value.list.push(2)
    expect(fallback).toEqual({ list: [1] })
    localStorage.clear()
    expect(storedJson(KEY, fallback).value).toEqual({ list: [1] })
  })

  it('keeps two values of one key apart until one is created again', () => {
    const a = storedString(KEY, 'start')
    const b = storedString(KEY, 'start')
    a.value = 'changed'
    expect(b.value).toBe('start')
    expect(storedString(KEY, 'start').value).toBe('changed')
  })

  it('keeps working in memory when the storage refuses writes', () => {
    const original = Storage.prototype.setItem
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError')
    }
    try {
      const value = storedNumber(KEY, 1)
      value.value = 2
      expect(value.value).toBe(2)
    } finally {
      Storage.prototype.setItem = original
    }
  })
})
