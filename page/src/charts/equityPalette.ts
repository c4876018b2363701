// The equity chart's colours from the page's style variables, with fixed fallbacks.
import { readThemeColor } from './readThemeColor'

export interface EquityPalette {
  accent: string
  borderStrong: string
  surface: string
  text: string
  muted: string
  border: string
  negative: string
  amberSoft: string
  sky: string
}

const VARIABLES: Record<keyof EquityPalette, [string, string]> = {
  accent: ['--accent', '#5e6ad2'],
  borderStrong: ['--border-str', 'rgba(127,127,127,0.2)'],
  surface: ['--surface', '#15161c'],
  text: ['--text', '#e6e7eb'],
  muted: ['--muted', '#8a8f98'],
  border: ['--border', 'rgba(127,127,127,0.1)'],
  negative: ['--neg', '#ef4444'],
  amberSoft: ['--amber-sft', 'rgba(245,158,11,0.16)'],
  sky: ['--sky', '#0ea5e9'],
}

export function readEquityPalette(): EquityPalette {
  const entries = Object.entries(VARIABLES).map(([key, [variable, fallback]]) => [key, readThemeColor(variable, fallback)])
  return Object.fromEntries(entries) as EquityPalette
}

// A "#rgb" or "#rrggbb" colour with a two-digit hex alpha; any other form is kept as it is.
export function withAlpha(color: string, alphaHex: string): string {
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(color)
  if (short) return `#${short[1]}${short[1]}${short[2]}${short[2]}${short[3]}${short[3]}${alphaHex}`
  return /^#[0-9a-f]{6}$/i.test(color) ? color + alphaHex : color
}
