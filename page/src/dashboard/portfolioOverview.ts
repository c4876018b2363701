// The texts of the portfolio overview beyond those it shares with the backtest overview: its ten
// tiles and its figures of the trades.
import { formatAffixed, formatAmount, formatFixed as ff } from '../kit/figureFormat'
import type { TradeStats } from '../stats/records'
import { ratiosOf } from '../stats/ratios'
import {
  annualOverDdTile,
  balanceDdTile,
  consecFigures,
  derivedFigures,
  hl,
  leadTiles,
  plain,
  reconLine,
  stagnationTile,
  tile,
  winLossFigures,
  type Figure,
  type Tile,
} from './overviewFigures'
import type { ReconSummary } from '../charts/storedRecon'

type T = (key: string) => string

// Without a reconstruction the equity drawdown tile waits for one. `currency`: the members' one
// account currency, "$" where none is named.
export function portfolioTiles(stats: TradeStats, balance: number, recon: ReconSummary | null, t: T, currency?: string | null): Tile[] {
  const d = derivedFigures(stats, balance)
  return [
    ...leadTiles(stats, balance, d, t, currency),
    balanceDdTile(stats, t, currency),
    recon
      ? tile('falling', 'e', t('dashboard.maxEquityDd'), formatAmount(recon.dd, 0, currency), 'neg', [
          hl(formatAffixed(recon.pct, 2, '', '%')),
          ...reconLine(recon, t),
          plain(' '),
        ])
      : tile('falling', 'e', t('dashboard.maxEquityDd'), '—', 'neg', [plain(t('dashboard.equityPending'))]),
    annualOverDdTile(stats, d, t),
    stagnationTile(stats, d, t),
  ]
}

export function portfolioTradeFigures(stats: TradeStats, t: T, currency?: string | null): Figure[] {
  return [
    ...winLossFigures(stats, t, currency),
    { label: t('dashboard.winsLossesRatio'), value: ff(stats.winsLossesRatio, 2), cls: '' },
    { label: t('dashboard.payoutRatio'), value: ff(ratiosOf(stats).payoutRatio, 2), cls: '' },
    ...consecFigures(stats, t, currency),
  ]
}
