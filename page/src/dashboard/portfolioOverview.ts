// The texts of the portfolio overview beyond those it shares with the backtest overview: its ten
// tiles and its figures of the trades.
import { formatFixed as ff, formatMoney as fm, signClass, type FigureClass } from '../analysis/figureFormat'
import type { TradeStats } from '../stats/records'
import { derivedFigures, type Figure, type LinePart, type Tile, type TileIcon, type Tone } from './overviewFigures'
import type { ReconSummary } from './storedRecon'

type T = (key: string) => string

const hl = (text: string): LinePart => ({ text, hl: true })
const plain = (text: string): LinePart => ({ text })

function tile(icon: TileIcon, tone: Tone, label: string, value: string, valueClass: FigureClass, line: LinePart[]): Tile {
  return { icon, tone, label, value, valueClass, line }
}

// Without a reconstruction the equity drawdown tile waits for one.
export function portfolioTiles(stats: TradeStats, balance: number, recon: ReconSummary | null, t: T): Tile[] {
  const d = derivedFigures(stats, balance)
  return [
    tile('wallet', 'a', t('dashboard.startBalance'), `$${ff(balance, 0)}`, '', [
      plain(`${t('dashboard.finalBalance')} `),
      hl(`$${ff(stats.finalBalance, 0)}`),
    ]),
    tile('activity', 'a', t('dashboard.trades'), String(stats.trades), '', [
      hl(String(stats.wins)),
      plain(` ${t('dashboard.winsWord')} · `),
      hl(String(stats.losses)),
      plain(` ${t('dashboard.lossesWord')}`),
    ]),
    tile('rising', 'c', t('dashboard.profitFactor'), ff(stats.profitFactor, 2), signClass(stats.profitFactor - 1), [
      plain(` $${ff(stats.grossProfit, 0)} / $${ff(Math.abs(stats.grossLoss), 0)}`),
    ]),
    tile('calendar', 'b', t('dashboard.yearlyAvgKpi'), fm(stats.yearlyAvgProfit, 0), signClass(stats.yearlyAvgProfit), [
      hl(`${ff(d.yearlyPct, 1)}%`),
      plain(` / ${t('dashboard.returnWord')}`),
    ]),
    tile('calendar', 'c', t('dashboard.monthlyAvgKpi'), fm(stats.monthlyAvgProfit, 0), signClass(stats.monthlyAvgProfit), [
      plain(`${t('dashboard.dailyAvg')} `),
      hl(fm(d.dailyAvg, 2)),
    ]),
    tile('shield', 'b', t('dashboard.returnDd'), ff(stats.recoveryFactor, 2), signClass(stats.recoveryFactor - 1), [
      plain(`${t('dashboard.expWord')} $${ff(stats.expectedPl, 2)}`),
    ]),
    tile('falling', 'e', t('dashboard.maxBalanceDd'), `$${ff(stats.maxDd, 0)}`, 'neg', [hl(`${ff(stats.maxDdPct, 2)}%`)]),
    recon
      ? tile('falling', 'e', t('dashboard.maxEquityDd'), `$${ff(recon.dd, 0)}`, 'neg', [
          hl(`${ff(recon.pct, 2)}%`),
          plain(' · M1 '),
        ])
      : tile('falling', 'e', t('dashboard.maxEquityDd'), '—', 'neg', [plain(t('dashboard.equityPending'))]),
    tile('shield', 'a', t('dashboard.annualOverDd'), ff(d.annualOverDd, 2), '', [
      plain(`${ff(d.yearlyPct, 1)}% / ${ff(stats.maxDdPct, 1)}% `),
    ]),
    tile('layers', 'c', t('dashboard.stagnation'), `${stats.stagnationDays} ${t('dashboard.daysShort')}`, '', [
      plain(`${ff(d.stagnationPct, 1)}% ${t('dashboard.ofPeriod')}`),
    ]),
  ]
}

export function portfolioTradeFigures(stats: TradeStats, t: T): Figure[] {
  const f = (key: string, value: string, cls: FigureClass = ''): Figure => ({ label: t(key), value, cls })
  const usd = (v: number) => `$ ${ff(v, 2)}`
  return [
    f('dashboard.wins', String(stats.wins), 'pos'),
    f('dashboard.losses', String(stats.losses), 'neg'),
    f('dashboard.grossProfit', usd(stats.grossProfit), 'pos'),
    f('dashboard.grossLoss', usd(stats.grossLoss), 'neg'),
    f('dashboard.avgWin', usd(stats.avgWin)),
    f('dashboard.avgLoss', usd(stats.avgLoss)),
    f('dashboard.largestWin', usd(stats.maxWin)),
    f('dashboard.largestLoss', usd(stats.maxLoss)),
    f('dashboard.winsLossesRatio', ff(stats.winsLossesRatio, 2)),
    f('dashboard.payoutRatio', ff(stats.payoutRatio, 2)),
    f('dashboard.maxConsecWins', `${stats.maxConsecWins} (${usd(stats.maxConsecWinsProfit)})`),
    f('dashboard.maxConsecLosses', `${stats.maxConsecLosses} (${usd(stats.maxConsecLossesLoss)})`),
  ]
}
