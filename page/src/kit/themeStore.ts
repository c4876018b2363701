// The colour theme of the whole page: a light/dark/system preference and a modern/classic style,
// applied as "data-theme" on the root element. One instance, set up when the module loads.
import { readonly, ref } from 'vue'
import { readStored, writeStored } from './localStore'

export type ThemePreference = 'light' | 'dark' | 'system'
export type ThemeStyle = 'modern' | 'classic'
export type EffectiveTheme = 'light' | 'dark' | 'classic'

const PREFERENCE_KEY = 'lrv.theme'
const STYLE_KEY = 'lrv.themeStyle'
const DARK_QUERY = '(prefers-color-scheme: dark)'

function storedPreference(): ThemePreference {
  const text = readStored(PREFERENCE_KEY)
  return text === 'light' || text === 'system' ? text : 'dark'
}

// An older release kept "classic" as a theme; it reads as the classic style.
function storedStyle(): ThemeStyle {
  const text = readStored(STYLE_KEY)
  if (text === 'modern' || text === 'classic') return text
  return readStored(PREFERENCE_KEY) === 'classic' ? 'classic' : 'modern'
}

const preference = ref<ThemePreference>(storedPreference())
const style = ref<ThemeStyle>(storedStyle())
const effective = ref<EffectiveTheme>('dark')

export const themePreference = readonly(preference)
export const themeStyle = readonly(style)
export const effectiveTheme = readonly(effective)

function darkQuery(): MediaQueryList | null {
  return typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null
}

export function applyTheme(): void {
  if (style.value === 'classic') effective.value = 'classic'
  else if (preference.value === 'system') effective.value = darkQuery()?.matches ? 'dark' : 'light'
  else effective.value = preference.value
  // the window's native controls take the session's own scheme while the page follows it
  document.documentElement.toggleAttribute('data-theme-system', style.value === 'modern' && preference.value === 'system')
  document.documentElement.setAttribute('data-theme', effective.value)
  window.dispatchEvent(new CustomEvent('lrv-theme'))
}

export function setTheme(next: ThemePreference): void {
  preference.value = next
  writeStored(PREFERENCE_KEY, next)
  applyTheme()
}

export function setThemeStyle(next: ThemeStyle): void {
  style.value = next
  writeStored(STYLE_KEY, next)
  applyTheme()
}

applyTheme()
darkQuery()?.addEventListener('change', () => {
  if (style.value === 'modern' && preference.value === 'system') applyTheme()
})

// The frame's theme button: leaves the classic style for the modern one, otherwise flips between
// light and dark as the user sees it now.
export function toggleTheme(): void {
  if (style.value === 'classic') setThemeStyle('modern')
  else setTheme(effective.value === 'dark' ? 'light' : 'dark')
}
