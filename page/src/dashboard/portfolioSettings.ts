// A portfolio's analysis settings in local storage (never in the database). Lot normalisation is
// always off for a portfolio: its trades are already scaled by their multipliers.
import { parseJsonRecord } from '../db/jsonText'
import { portfolioSettingsKey } from '../db/portfolioSettingsKey'
import { readStored, removeStored, writeStored } from '../kit/localStore'
import { defaultAnalysisSettings, normalizeSettings } from '../stats/analysisSettings'
import type { AnalysisSettings } from '../stats/records'

export function withoutLotRescaling(settings: AnalysisSettings): AnalysisSettings {
  return { ...settings, lotNormalize: false, defaultLot: null }
}

// The defaults, overlaid field by field with what is stored; a stored field of the wrong kind, or a
// text that is not JSON, keeps the default.
export function readPortfolioSettings(portfolioId: number): AnalysisSettings {
  return withoutLotRescaling(normalizeSettings(parseJsonRecord(readStored(portfolioSettingsKey(portfolioId)))))
}

export function savePortfolioSettings(portfolioId: number, settings: AnalysisSettings): AnalysisSettings {
  const saved = withoutLotRescaling(settings)
  writeStored(portfolioSettingsKey(portfolioId), JSON.stringify(saved))
  return saved
}

export function resetPortfolioSettings(portfolioId: number): AnalysisSettings {
  removeStored(portfolioSettingsKey(portfolioId))
  return defaultAnalysisSettings()
}
