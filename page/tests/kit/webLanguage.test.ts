import { describe, expect, it } from 'vitest'
import { guardWebLanguage, validLanguageTag } from '../../src/kit/webLanguage'

// A stand-in navigator whose language getters live on its prototype, as a browser's do.
function fakeNavigator(language: unknown, languages: unknown): Navigator {
  const proto = {}
  Object.defineProperty(proto, 'language', { get: () => language, configurable: true })
  Object.defineProperty(proto, 'languages', { get: () => languages, configurable: true })
  return Object.create(proto) as Navigator
}

describe('validLanguageTag', () => {
  it.each([
    ['en-US', 'en-US'],
    ['de-de', 'de-DE'],
    ['ru', 'ru'],
    ['es-419', 'es-419'],
    ['C', 'en-US'],
    ['x', 'en-US'],
    ['1234', 'en-US'],
    ['c.UTF-8', 'en-US'],
    ['en_US', 'en-US'],
    ['', 'en-US'],
    [undefined, 'en-US'],
    [null, 'en-US'],
    [42, 'en-US'],
  ])('%j gives %j, which Intl accepts', (tag, expected) => {
    const valid = validLanguageTag(tag)
    expect(valid).toBe(expected)
    expect(() => new Intl.NumberFormat(valid)).not.toThrow()
  })
})

describe('guardWebLanguage', () => {
  it('replaces the tags a C locale reports, so a number format can be built from them', () => {
    const nav = fakeNavigator('C', ['C'])
    expect(() => new Intl.NumberFormat(nav.language)).toThrow(RangeError)
    guardWebLanguage(nav)
    expect(nav.language).toBe('en-US')
    expect(nav.languages).toEqual(['en-US'])
    expect(() => new Intl.NumberFormat(nav.language)).not.toThrow()
  })

  it('keeps valid tags and drops only the invalid ones from the list', () => {
    const nav = fakeNavigator('ru-RU', ['ru-RU', 'C', 'de'])
    guardWebLanguage(nav)
    expect(nav.language).toBe('ru-RU')
    expect(nav.languages).toEqual(['ru-RU', 'en-US', 'de'])
  })

  it('leaves a navigator with valid tags as it is', () => {
    const nav = fakeNavigator('pt-BR', ['pt-BR', 'en'])
    guardWebLanguage(nav)
    expect(Object.getOwnPropertyNames(nav)).toEqual([])
    expect(nav.languages).toEqual(['pt-BR', 'en'])
  })

  it('gives an empty list the language itself', () => {
    const nav = fakeNavigator('C', [])
    guardWebLanguage(nav)
    expect(nav.languages).toEqual(['en-US'])
  })
})
