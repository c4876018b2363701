import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installSystemScheme, type SystemScheme } from './systemScheme'

type ThemeModule = typeof import('../../src/kit/themeStore')

let scheme: SystemScheme
let themeEvents = 0
const countEvent = () => themeEvents++

// The store reads its keys when the module loads, so each case loads a fresh copy.
async function loadStore(stored: { theme?: string; style?: string }, systemDark = false): Promise<ThemeModule> {
  if (stored.theme !== undefined) localStorage.setItem('lrv.theme', stored.theme)
  if (stored.style !== undefined) localStorage.setItem('lrv.themeStyle', stored.style)
  scheme = installSystemScheme(systemDark)
  vi.resetModules()
  return import('../../src/kit/themeStore')
}

function dataTheme() {
  return document.documentElement.getAttribute('data-theme')
}

beforeEach(() => {
  localStorage.clear()
  themeEvents = 0
  window.addEventListener('lrv-theme', countEvent)
})
afterEach(() => {
  window.removeEventListener('lrv-theme', countEvent)
  localStorage.clear()
})

describe('reading the stored theme', () => {
  it.each([
    [{}, 'dark', 'modern', 'dark'],
    [{ theme: 'light' }, 'light', 'modern', 'light'],
    [{ theme: 'dark' }, 'dark', 'modern', 'dark'],
    [{ theme: 'classic' }, 'dark', 'classic', 'classic'],
    [{ theme: 'classic', style: 'modern' }, 'dark', 'modern', 'dark'],
    [{ theme: 'Light' }, 'dark', 'modern', 'dark'],
    [{ theme: 'blue' }, 'dark', 'modern', 'dark'],
    [{ theme: '' }, 'dark', 'modern', 'dark'],
    [{ theme: 'light', style: 'classic' }, 'light', 'classic', 'classic'],
    [{ theme: 'light', style: 'retro' }, 'light', 'modern', 'light'],
    [{ style: 'classic' }, 'dark', 'classic', 'classic'],
  ])('%j gives preference %j, style %j and data-theme %j', async (stored, preference, style, effective) => {
    const store = await loadStore(stored)
    expect(store.themePreference.value).toBe(preference)
    expect(store.themeStyle.value).toBe(style)
    expect(store.effectiveTheme.value).toBe(effective)
    expect(dataTheme()).toBe(effective)
    expect(themeEvents).toBe(1)
  })

  it.each([
    [true, 'dark'],
    [false, 'light'],
  ])('preference system with a dark system %j shows %j', async (dark, effective) => {
    const store = await loadStore({ theme: 'system' }, dark)
    expect(store.effectiveTheme.value).toBe(effective)
  })
})

describe('changing the theme', () => {
  it('a stored classic theme switched to the modern style shows dark', async () => {
    const store = await loadStore({ theme: 'classic' })
    store.setThemeStyle('modern')
    expect(dataTheme()).toBe('dark')
    expect(localStorage.getItem('lrv.themeStyle')).toBe('modern')
    expect(localStorage.getItem('lrv.theme')).toBe('classic')
  })

  it('setTheme stores the preference, applies it and tells the views', async () => {
    const store = await loadStore({})
    store.setTheme('light')
    expect(localStorage.getItem('lrv.theme')).toBe('light')
    expect(dataTheme()).toBe('light')
    expect(themeEvents).toBe(2)
  })

  it('follows the system only in the modern style with preference system', async () => {
    const store = await loadStore({ theme: 'system' }, false)
    scheme.setDark(true)
    expect(dataTheme()).toBe('dark')
    expect(themeEvents).toBe(2)
    scheme.setDark(false)
    expect(dataTheme()).toBe('light')
    store.setThemeStyle('classic')
    const before = themeEvents
    scheme.setDark(true)
    expect(dataTheme()).toBe('classic')
    expect(themeEvents).toBe(before)
    store.setThemeStyle('modern')
    store.setTheme('light')
    scheme.setDark(false)
    scheme.setDark(true)
    expect(dataTheme()).toBe('light')
  })
})

describe('the theme button', () => {
  it.each([
    [{ style: 'classic', theme: 'light' }, false, 'light', 'modern', 'light'],
    [{ theme: 'classic' }, false, 'dark', 'modern', 'dark'],
    [{ theme: 'dark' }, false, 'light', 'modern', 'light'],
    [{ theme: 'light' }, false, 'dark', 'modern', 'dark'],
    [{ theme: 'system' }, true, 'light', 'modern', 'light'],
    [{ theme: 'system' }, false, 'dark', 'modern', 'dark'],
  ])('from %j (system dark %j) leads to preference %j, style %j, data-theme %j', async (stored, dark, pref, style, shown) => {
    const store = await loadStore(stored, dark)
    store.toggleTheme()
    expect(store.themePreference.value).toBe(pref)
    expect(store.themeStyle.value).toBe(style)
    expect(dataTheme()).toBe(shown)
  })
})

describe('the mark of a theme that follows the system', () => {
  const marked = () => document.documentElement.hasAttribute('data-theme-system')

  it('is on the root exactly while the modern style follows the system', async () => {
    const store = await loadStore({ theme: 'system' }, true)
    expect(marked()).toBe(true)
    store.setTheme('dark')
    expect(marked()).toBe(false)
    store.setTheme('system')
    expect(marked()).toBe(true)
    store.setThemeStyle('classic')
    expect(marked()).toBe(false)
    store.setThemeStyle('modern')
    expect(marked()).toBe(true)
    store.setTheme('light')
    expect(marked()).toBe(false)
  })
})
