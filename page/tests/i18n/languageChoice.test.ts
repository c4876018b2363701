import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18nInstance, initialLocale, setLocale, uiLanguages } from '../../src/i18n/localeSetup'

const KEY = 'lrv.lang'

function webViewLanguage(tag: string | undefined) {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(tag as string)
}

beforeEach(() => localStorage.clear())
afterEach(() => {
  vi.restoreAllMocks()
  i18nInstance.global.locale.value = 'en'
  localStorage.clear()
})

describe('the languages offered', () => {
  it('lists the ten codes with their own names in settings order', () => {
    expect(uiLanguages.map((l) => [l.code, l.label])).toEqual([
      ['en', 'English'],
      ['de', 'Deutsch'],
      ['fr', 'Français'],
      ['es', 'Español'],
      ['pt', 'Português'],
      ['it', 'Italiano'],
      ['ms', 'Bahasa Melayu'],
      ['id', 'Bahasa Indonesia'],
      ['ru', 'Русский'],
      ['uk', 'Українська'],
    ])
  })
})

describe('initialLocale', () => {
  it.each([
    ['ru', 'de-DE', 'ru'],
    ['uk', 'en-US', 'uk'],
    [null, 'pt-BR', 'pt'],
    [null, 'zh-CN', 'en'],
    [null, '', 'en'],
    [null, undefined, 'en'],
    [null, 'UK', 'uk'],
    [null, 'Ms-MY', 'ms'],
    [null, 'i', 'en'],
    ['xx', 'fr-FR', 'fr'],
    ['DE', 'it-IT', 'it'],
    ['', 'es-419', 'es'],
    [' ru', 'en-GB', 'en'],
  ])('stored %j and web view %j start in %j', (stored, tag, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored)
    webViewLanguage(tag)
    expect(initialLocale()).toBe(expected)
    expect(localStorage.getItem(KEY)).toBe(stored)
  })

  it('lets the web view decide when the storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError')
    })
    webViewLanguage('id-ID')
    expect(initialLocale()).toBe('id')
  })
})

describe('the instance at page load', () => {
  it.each([
    ['ru', 'de-DE', 'ru'],
    [null, 'pt-BR', 'pt'],
    [null, 'zh-CN', 'en'],
  ])('with stored %j and web view %j starts in %j, English as fallback', async (stored, tag, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored)
    webViewLanguage(tag)
    vi.resetModules()
    const fresh = await import('../../src/i18n/localeSetup')
    expect(fresh.i18nInstance.global.locale.value).toBe(expected)
    expect(fresh.i18nInstance.global.fallbackLocale.value).toBe('en')
    expect(fresh.i18nInstance.mode).toBe('composition')
    expect(Object.keys(fresh.i18nInstance.global.messages.value)).toEqual([
      'en', 'ru', 'de', 'fr', 'es', 'pt', 'it', 'uk', 'ms', 'id',
    ])
    expect(localStorage.getItem(KEY)).toBe(stored)
    expect(document.documentElement.lang).toBe(expected)
  })
})

describe('setLocale', () => {
  it('switches to a known code and stores it', () => {
    setLocale('fr')
    expect(i18nInstance.global.locale.value).toBe('fr')
    expect(localStorage.getItem(KEY)).toBe('fr')
    setLocale('uk')
    expect(i18nInstance.global.locale.value).toBe('uk')
    expect(localStorage.getItem(KEY)).toBe('uk')
  })

  it.each([['xx'], ['DE'], [''], ['en-US'], ['toString']])('ignores %j', (code) => {
    setLocale('it')
    setLocale(code)
    expect(i18nInstance.global.locale.value).toBe('it')
    expect(localStorage.getItem(KEY)).toBe('it')
  })

  it('stores the current code again when it is chosen again', () => {
    setLocale('ms')
    const store = vi.spyOn(Storage.prototype, 'setItem')
    setLocale('ms')
    expect(i18nInstance.global.locale.value).toBe('ms')
    expect(store).toHaveBeenCalledWith(KEY, 'ms')
  })

  it('gives the document the chosen language, and keeps it on an unknown code', () => {
    for (const { code } of uiLanguages) {
      setLocale(code)
      expect(document.documentElement.lang).toBe(code)
    }
    setLocale('xx')
    expect(document.documentElement.lang).toBe('uk')
  })

  it('is what the next start finds', () => {
    setLocale('de')
    webViewLanguage('ru-RU')
    expect(initialLocale()).toBe('de')
  })
})
