import { createI18n } from 'vue-i18n'
import { keepPageSettings } from '../host/invoke'
// read only once the kept settings are back
import '../host/keptSettings'
import { type LanguageCode, messageCatalogs } from './messageCatalogs'
import { compileCatalog, resolveMessage } from './messageFormat'

export interface UiLanguage {
  code: LanguageCode
  label: string
}

// Offered on the settings page, each under its own name.
export const uiLanguages: readonly UiLanguage[] = Object.freeze([
  { code: 'en', label: 'English' },
  { code: 'de', label: 'Deutsch' },
  { code: 'fr', label: 'Français' },
  { code: 'es', label: 'Español' },
  { code: 'pt', label: 'Português' },
  { code: 'it', label: 'Italiano' },
  { code: 'ms', label: 'Bahasa Melayu' },
  { code: 'id', label: 'Bahasa Indonesia' },
  { code: 'ru', label: 'Русский' },
  { code: 'uk', label: 'Українська' },
])

const STORAGE_KEY = 'lrv.lang'

export type MessageValues = Readonly<Record<string, string | number | null | undefined>>

function knownCode(value: unknown): LanguageCode | undefined {
  return uiLanguages.find((language) => language.code === value)?.code
}

function storedCode(): string | null {
  try {
    return window.localStorage.getItem(STORAGE_KEY)
  } catch {
    return null
  }
}

// The stored choice, else the web view's language, else English. Nothing is stored here.
export function initialLocale(): LanguageCode {
  const stored = knownCode(storedCode())
  if (stored) return stored
  const preferred = typeof navigator === 'undefined' ? '' : (navigator.language ?? '')
  return knownCode(preferred.slice(0, 2).toLowerCase()) ?? 'en'
}

export const i18nInstance = createI18n({
  legacy: false,
  globalInjection: true,
  locale: initialLocale(),
  fallbackLocale: 'en',
  messages: Object.fromEntries(
    Object.entries(messageCatalogs).map(([code, catalog]) => [code, compileCatalog(catalog)]),
  ),
  messageResolver: resolveMessage,
  missingWarn: false,
  fallbackWarn: false,
})

// The document speaks the interface language, so hyphenation, fonts and screen readers follow it.
function markDocumentLanguage(code: LanguageCode): void {
  if (typeof document !== 'undefined') document.documentElement.lang = code
}

markDocumentLanguage(i18nInstance.global.locale.value as LanguageCode)

// Switches every view at once and keeps the choice for later starts; unknown codes change nothing.
export function setLocale(code: string): void {
  const known = knownCode(code)
  if (!known) return
  i18nInstance.global.locale.value = known
  markDocumentLanguage(known)
  window.localStorage.setItem(STORAGE_KEY, known)
  keepPageSettings()
}

// The lookup for code outside views, in the language of the moment of the call.
export function translate(key: string, values: MessageValues = {}): string {
  return i18nInstance.global.t(key, values)
}
