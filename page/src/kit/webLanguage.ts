// The web view's language as a tag that Intl accepts. A window on the "C" locale reports "C",
// which Intl refuses; the chart library builds a number format from it as soon as it loads.
export const FALLBACK_TAG = 'en-US'

export function validLanguageTag(tag: unknown): string {
  if (typeof tag !== 'string' || tag === '') return FALLBACK_TAG
  try {
    return Intl.getCanonicalLocales(tag)[0] ?? FALLBACK_TAG
  } catch {
    return FALLBACK_TAG
  }
}

// Makes `navigator.language` and `navigator.languages` valid tags for the page and every library
// it loads after this; a navigator that reports valid tags is left as it is.
export function guardWebLanguage(nav: Navigator): void {
  const language = validLanguageTag(nav.language)
  if (language !== nav.language) Object.defineProperty(nav, 'language', { value: language, configurable: true })
  const reported: readonly unknown[] = Array.isArray(nav.languages) ? nav.languages : []
  const languages = [...new Set(reported.map(validLanguageTag))]
  if (languages.length === 0) languages.push(language)
  if (languages.some((tag, i) => tag !== reported[i]) || languages.length !== reported.length)
    Object.defineProperty(nav, 'languages', { value: Object.freeze(languages), configurable: true })
}
