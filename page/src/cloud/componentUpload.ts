// A filtered portfolio member (the trades of one comment or one symbol of a backtest) as a
// cloud backtest of its own, built from the matching trades' deals.
import type { PortfolioItemRow, StoredReport } from '../db/dbRecords'
import { runStepsInSlices, workSlices } from '../kit/workSlices'
import { legsTrade, pairingSteps, units, UNITS, type DealLegs } from '../stats/pairing'
import { round2, round4 } from '../stats/rounding'
import type { Deal } from '../stats/records'
import { sortSteps } from '../stats/sortSteps'
import { backtestSettings, cloudDeal, sourceType } from './backtestUpload'
import type { CloudBacktestUpload, CloudDeal, CloudResults } from './cloudRecords'
import { formatCloudTime, numberText } from './cloudValues'
import { sha256Hex } from './sha256'

type Labelled = Pick<StoredReport, 'id' | 'name' | 'expert'>

// The backtest's name, else its expert, else "#" and its id.
export function backtestLabel(report: Labelled): string {
  return report.name || report.expert || `#${report.id}`
}

export function componentName(report: Labelled, filterValue: string | null): string {
  return `${backtestLabel(report)} · ${filterValue || '—'}`
}

function pairNet(pair: DealLegs): number {
  return legsTrade(pair).profit
}

function matches(pair: DealLegs, item: PortfolioItemRow): boolean {
  const value = item.filter_value ?? ''
  if (item.filter_kind === 'comment') return (pair.open.comment ?? '') === value
  return (pair.open.symbol ?? pair.close.symbol ?? 'UNKNOWN') === value
}

function byTime(a: Deal, b: Deal): number {
  return a.timeMs - b.timeMs || a.dealId - b.dealId
}

// What one deal does for the component's trades: the trade it closes, the volume (in the pairing's
// units) they closed of it, and whether one of them carries its costs.
interface DealShare {
  deal: Deal
  closes: DealLegs | null
  opened: number
  costs: boolean
}

// Every deal of the kept trades once, as much of it as they hold: an opening deal with the volume
// they closed of it and its costs when one of them carries them, a closing deal whole, and an
// in/out deal cut to the parts that belong here (its close keeps its profit and costs, its rest
// goes as an opening deal without them). So the deals pair into the same trades again.
function* componentLegs(pairs: DealLegs[]): Generator<void, Deal[], void> {
  const shares = new Map<Deal, DealShare>()
  const shareOf = (deal: Deal) => {
    let share = shares.get(deal)
    if (!share) shares.set(deal, (share = { deal, closes: null, opened: 0, costs: false }))
    return share
  }
  for (const pair of pairs) {
    shareOf(pair.close).closes = pair
    for (const part of pair.parts) shareOf(part.deal).opened += units(part.volume)
    for (const deal of pair.costs) shareOf(deal).costs = true
    yield
  }
  const legs: Deal[] = []
  for (const share of shares.values()) {
    legs.push(legOf(share))
    yield
  }
  return yield* sortSteps(legs, byTime)
}

function legOf({ deal, closes, opened, costs }: DealShare): Deal {
  if (!closes) {
    const money = costs ? {} : { commission: 0, swap: 0 }
    return { ...deal, direction: 'in', volume: opened / UNITS, profit: 0, ...money }
  }
  if (deal.direction !== 'in/out') return deal
  return { ...deal, direction: opened > 0 ? 'in/out' : 'out', volume: (units(closes.volume) + opened) / UNITS }
}

// The leading balance deal (the member's deposit) and every leg with the running balance.
function* componentDeals(deals: Deal[], pairs: DealLegs[], deposit: number): Generator<void, CloudDeal[], void> {
  const out: CloudDeal[] = []
  let funding: Deal | undefined
  for (const d of deals) {
    if (d.type === 'balance' && d.profit > 0) {
      funding = d
      break
    }
    yield
  }
  if (funding) {
    out.push({
      ...cloudDeal(funding, round2(deposit)),
      symbol: null,
      type: 'balance',
      direction: '',
      volume: 0,
      price: 0,
      commission: 0,
      swap: 0,
      profit: round2(deposit),
      time: formatCloudTime(funding.timeMs),
    })
  }
  let running = deposit
  for (const leg of yield* componentLegs(pairs)) {
    running += leg.profit + leg.commission + leg.swap
    out.push(cloudDeal(leg, round2(running)))
    yield
  }
  return out
}

interface Drawdown {
  low: number
  max: number
  pct: number
}

function* drawdown(pairs: DealLegs[], deposit: number): Generator<void, Drawdown, void> {
  const ordered = yield* sortSteps(pairs, (a, b) => byTime(a.close, b.close))
  let balance = deposit
  let peak = deposit
  const dd: Drawdown = { low: deposit, max: 0, pct: 0 }
  for (const pair of ordered) {
    balance += pairNet(pair)
    peak = Math.max(peak, balance)
    dd.low = Math.min(dd.low, balance)
    if (peak - balance > dd.max) {
      dd.max = peak - balance
      dd.pct = peak > 0 ? (dd.max / peak) * 100 : 0
    }
    yield
  }
  return dd
}

function* componentResults(
  report: StoredReport,
  pairs: DealLegs[],
  deposit: number,
  dealCount: number,
): Generator<void, CloudResults, void> {
  let net = 0
  let grossProfit = 0
  let grossLoss = 0
  let wins = 0
  let short = 0
  let shortWins = 0
  for (const pair of pairs) {
    const n = pairNet(pair)
    net += n
    if (n > 0) {
      grossProfit += n
      wins += 1
    } else grossLoss += n
    if (pair.open.type === 'sell') {
      short += 1
      if (n > 0) shortWins += 1
    }
    yield
  }
  const dd = yield* drawdown(pairs, deposit)
  const quality = report.stats.history_quality
  return {
    history_quality: typeof quality === 'number' && Number.isFinite(quality) ? quality : null,
    initial_deposit: round2(deposit),
    total_net_profit: round2(net),
    gross_profit: round2(grossProfit),
    gross_loss: round2(grossLoss),
    profit_factor: grossLoss === 0 ? null : round4(grossProfit / Math.abs(grossLoss)),
    expected_payoff: round4(net / pairs.length),
    total_trades: pairs.length,
    total_deals: dealCount,
    profit_trades: wins,
    loss_trades: pairs.length - wins,
    short_trades: short,
    short_trades_won: shortWins,
    long_trades: pairs.length - short,
    long_trades_won: wins - shortWins,
    balance_dd_abs: round2(Math.max(0, deposit - dd.low)),
    balance_dd_max: round2(dd.max),
    balance_dd_max_pct: round4(dd.pct),
  }
}

function* componentUploadSteps(
  report: StoredReport,
  deals: Deal[],
  item: PortfolioItemRow,
  sameReportCount: number,
): Generator<void, CloudBacktestUpload, void> {
  const name = componentName(report, item.filter_value)
  const pairs: DealLegs[] = []
  for (const pair of yield* pairingSteps(deals)) {
    if (matches(pair, item)) pairs.push(pair)
    yield
  }
  if (pairs.length === 0) throw new Error(`${name}: no trades match filter ${item.filter_kind}=${item.filter_value ?? ''}`)
  const deposit = (report.deposit ?? 0) / Math.max(1, sameReportCount)
  const uploadDeals = yield* componentDeals(deals, pairs, deposit)
  const results = yield* componentResults(report, pairs, deposit, uploadDeals.length)
  const hashed = [
    report.platform,
    report.expert ?? '',
    report.symbol ?? '',
    report.date_from ?? '',
    report.date_to ?? '',
    numberText(pairs.length),
    numberText(results.total_net_profit as number),
    `component|${item.filter_kind}:${item.filter_value ?? ''}`,
    `dep:${numberText(round2(deposit))}`,
  ].join('|')
  return {
    name,
    source_type: sourceType(report),
    content_hash: sha256Hex(hashed),
    settings: backtestSettings(report),
    results,
    deals: uploadDeals,
  }
}

// Paired, measured and built in slices that give the page its turn.
export function buildComponentUpload(
  report: StoredReport,
  deals: Deal[],
  item: PortfolioItemRow,
  sameReportCount: number,
): Promise<CloudBacktestUpload> {
  return runStepsInSlices(componentUploadSteps(report, deals, item, sameReportCount), workSlices())
}
