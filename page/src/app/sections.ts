// The six sections of the frame, in navigation order, and the rule for a remembered one.
import { Briefcase, Database, Download, FlaskConical, Settings, SlidersHorizontal } from 'lucide-vue-next'
import type { Component } from 'vue'

export type SectionKey = 'tester' | 'backtests' | 'portfolios' | 'optimizer' | 'duka' | 'settings'

export interface AppSection {
  key: SectionKey
  labelKey: string
  icon: Component
}

export const appSections: readonly AppSection[] = Object.freeze([
  { key: 'tester', labelKey: 'nav.tester', icon: FlaskConical },
  { key: 'backtests', labelKey: 'nav.backtests', icon: Database },
  { key: 'portfolios', labelKey: 'nav.portfolios', icon: Briefcase },
  { key: 'optimizer', labelKey: 'nav.optimizer', icon: SlidersHorizontal },
  { key: 'duka', labelKey: 'nav.duka', icon: Download },
  { key: 'settings', labelKey: 'nav.settings', icon: Settings },
])

export const SECTION_KEY = 'lrv.section'

// A remembered text that names no section opens the tester.
export function sectionOrDefault(text: string | null): SectionKey {
  return appSections.find((s) => s.key === text)?.key ?? 'tester'
}
