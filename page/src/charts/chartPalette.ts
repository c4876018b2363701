// The chart colours of the analysis views, read from the theme each time a chart is built.
import { readThemeColor } from './readThemeColor'

export interface ThemePalette {
  pos: string
  neg: string
  muted: string
  border: string
  surface: string
  text: string
  grid: string
  accent: string
}

export const paletteFallbacks: Readonly<ThemePalette> = Object.freeze({
  pos: '#22c55e',
  neg: '#ef4444',
  muted: '#8a8f98',
  border: 'rgba(127,127,127,0.2)',
  surface: '#15161c',
  text: '#e6e7eb',
  grid: 'rgba(127,127,127,0.1)',
  accent: '#5e6ad2',
})

const variables: Record<keyof ThemePalette, string> = {
  pos: '--pos',
  neg: '--neg',
  muted: '--muted',
  border: '--border-str',
  surface: '--surface',
  text: '--text',
  grid: '--border',
  accent: '--accent',
}

export function themePalette(): ThemePalette {
  const out = { ...paletteFallbacks }
  for (const key of Object.keys(variables) as (keyof ThemePalette)[]) out[key] = readThemeColor(variables[key], paletteFallbacks[key])
  return out
}
