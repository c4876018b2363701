// A portfolio's analysis settings live in local storage under its id, not in the database; they go
// with the row, so that a new portfolio that gets a freed id starts from no settings.
import { removeStored } from '../kit/localStore'

export function portfolioSettingsKey(portfolioId: number): string {
  return `lrv.pf.cfg.${portfolioId}`
}

export function forgetPortfolioSettings(portfolioIds: readonly number[]): void {
  for (const id of portfolioIds) removeStored(portfolioSettingsKey(id))
}
