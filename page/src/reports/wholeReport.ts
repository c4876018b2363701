// A report proves by itself that it is whole: its document closes, and its deals agree with its
// own summary (the total net profit, the trade count, and the last balance as the deposit plus that
// profit), up to the rounding of the printed figures, and each deal's balance follows from the one
// before and the deal's own money. A report the tester is still writing, or one
// cut off, fails one of these; its reader's result then carries the failure as an error.
import type { Deal } from '../stats/records'
import type { ParsedReport } from './reportRecords'
import { runStepsInSlices, type WorkSlices } from '../kit/workSlices'
import { runSteps } from '../stats/sortSteps'

interface Texts {
  unclosed: (tag: string) => string
  profit: (deals: string, summary: string) => string
  trades: (deals: number, summary: number) => string
  balance: (last: string, expected: string) => string
}

// in each parser's own language
const MT5_TEXTS: Texts = {
  unclosed: (tag) => `Отчёт неполный: нет закрывающего тега ${tag}`,
  profit: (deals, summary) => `Отчёт неполный: сделки дают прибыль ${deals}, а Total Net Profit ${summary}`,
  trades: (deals, summary) => `Отчёт неполный: закрытых сделок ${deals}, а Total Trades ${summary}`,
  balance: (last, expected) => `Отчёт неполный: последний баланс ${last}, а депозит с прибылью ${expected}`,
}

const MT4_TEXTS: Texts = {
  unclosed: (tag) => `MT4: report is incomplete: no closing ${tag} tag`,
  profit: (deals, summary) => `MT4: report is incomplete: its orders add up to ${deals}, its Total net profit is ${summary}`,
  trades: (deals, summary) => `MT4: report is incomplete: ${deals} closed orders, its Total trades is ${summary}`,
  balance: (last, expected) => `MT4: report is incomplete: its last balance is ${last}, its deposit plus profit ${expected}`,
}

function cents(amount: number): number {
  return Math.round(amount * 100)
}

function money(amountCents: number): string {
  return (amountCents / 100).toFixed(2)
}

function figure(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null
}

// A deal of a position; every other deal (a balance deal, and a credit, charge, correction, bonus,
// commission or interest, which the reader gives no direction) is a balance operation.
const TRADE_DIRECTIONS = new Set(['in', 'out', 'in/out'])
const isTrade = (deal: Deal) => deal.type !== 'balance' && TRADE_DIRECTIONS.has(deal.direction)
const closesTrade = (deal: Deal) => isTrade(deal) && deal.direction !== 'in'

// The tag a whole report ends with: an XML report (the tester's spreadsheet form) closes its
// Workbook, any other its html element.
export function closingTag(text: string): '</Workbook>' | '</html>' {
  return /^\uFEFF?\s*<\?xml/i.test(text) ? '</Workbook>' : '</html>'
}

export function closesDocument(text: string): boolean {
  return closesDocumentParts([text])
}

const SPACE = /\s/

// As closesDocument for the text the parts make when joined, read back from its end only; `tag` is
// the closing tag the first part calls for.
export function closesDocumentParts(parts: readonly string[], tag: string = closingTag(parts[0] ?? '')): boolean {
  // the closing tag without its '>', read backwards
  const expected = [...tag.slice(0, -1).toLowerCase()].reverse()
  let part = parts.length - 1
  let at = part >= 0 ? parts[part]!.length : 0
  // the characters from the end back, one at a time; '' before the start
  const back = (): string => {
    while (part >= 0 && at === 0) {
      part -= 1
      at = part >= 0 ? parts[part]!.length : 0
    }
    if (part < 0) return ''
    at -= 1
    return parts[part]![at]!
  }
  let c = back()
  while (c !== '' && SPACE.test(c)) c = back()
  if (c !== '>') return false
  c = back()
  while (c !== '' && SPACE.test(c)) c = back()
  for (const e of expected) {
    if (c.toLowerCase() !== e) return false
    c = back()
  }
  return true
}

// Each printed figure is off by at most half a cent, so a sum of n of them by at most n half cents.
function withinRounding(aCents: number, bCents: number, figures: number): boolean {
  return Math.abs(aCents - bCents) * 2 <= figures
}

// Money in cents with the number of printed figures it adds up.
interface Sum {
  cents: number
  figures: number
}

function add(sum: Sum, amounts: number[]): void {
  for (const amount of amounts) {
    if (amount === 0) continue
    sum.cents += cents(amount)
    sum.figures += 1
  }
}

// What the deals add up to: the positions' money, the balance deals', the other operations', and
// the last balance printed by a close or an operation.
interface Tally {
  trades: Sum
  balance: Sum
  others: Sum
  balanceDeals: number
  last: Deal | null
}

function* tally(deals: readonly Deal[]): Generator<void, Tally, void> {
  const t: Tally = { trades: { cents: 0, figures: 0 }, balance: { cents: 0, figures: 0 }, others: { cents: 0, figures: 0 }, balanceDeals: 0, last: null }
  for (const deal of deals) {
    const amounts = [deal.profit, deal.commission, deal.swap]
    if (isTrade(deal)) add(t.trades, amounts)
    else if (deal.type === 'balance') add(t.balance, amounts)
    else add(t.others, amounts)
    if (deal.type === 'balance') t.balanceDeals += 1
    if (!isTrade(deal) || closesTrade(deal)) t.last = deal
    yield
  }
  return t
}

// Close By pairs: two closing deals of one order at one time, on the two sides of a symbol. The
// terminal may count such a pair as one trade or as two.
function* closeByPairs(deals: readonly Deal[]): Generator<void, number, void> {
  let pairs = 0
  for (let i = 1; i < deals.length; i++) {
    const [a, b] = [deals[i - 1], deals[i]]
    const bothClose = a.direction === 'out' && b.direction === 'out' && isTrade(a) && isTrade(b)
    if (bothClose && a.orderId === b.orderId && a.timeMs === b.timeMs && a.symbol === b.symbol && a.type !== b.type) {
      pairs += 1
      i += 1
    }
    yield
  }
  return pairs
}

// The deals that close a trade.
function* closedCount(deals: readonly Deal[]): Generator<void, number, void> {
  let closed = 0
  for (const deal of deals) {
    if (closesTrade(deal)) closed += 1
    yield
  }
  return closed
}

// The money failures under one reading of the operations that are not balance deals: as balance
// operations, as part of the total net profit, or outside the balance (a credit).
type Reading = 'balance' | 'profit' | 'outside'

interface MoneyErrors {
  profit: string | null
  balance: string | null
}

function moneyErrors(texts: Texts, report: ParsedReport, t: Tally, reading: Reading): MoneyErrors {
  const errors: MoneyErrors = { profit: null, balance: null }
  const profit = figure(report.stats.total_net_profit)
  if (profit === null) return errors
  const dealt = reading === 'profit' ? { cents: t.trades.cents + t.others.cents, figures: t.trades.figures + t.others.figures } : t.trades
  if (!withinRounding(dealt.cents, cents(profit), dealt.figures + 1)) errors.profit = texts.profit(money(dealt.cents), money(cents(profit)))
  const operations = t.balance.cents + (reading === 'balance' ? t.others.cents : 0)
  const deposit = t.balanceDeals > 0 ? operations : report.meta.deposit === null ? null : cents(report.meta.deposit) + operations
  if (deposit !== null && t.last !== null) {
    const expected = deposit + cents(profit)
    if (!withinRounding(cents(t.last.balance), expected, 3)) errors.balance = texts.balance(money(cents(t.last.balance)), money(expected))
  }
  return errors
}

// A deal whose printed balance does not follow from the one before and its own money (profit,
// commission and swap, each printed to the cent), and the balance that would; null when every one
// follows within a cent. A row that prints no balance reads 0 and is passed over; an operation
// that is neither a trade nor a balance deal (a credit among them) may leave the balance as it was.
// The chain starts at the first balance deal, else at the deposit, else at the first balance printed.
interface BalanceBreak {
  deal: Deal
  expected: number
}

function balanceBreak(deals: readonly Deal[], deposit: number | null): BalanceBreak | null {
  let before: number | null = null
  for (const deal of deals) {
    const printed = cents(deal.balance)
    const own = cents(deal.profit) + cents(deal.commission) + cents(deal.swap)
    if (before === null) {
      if (deal.type === 'balance' || deposit === null) {
        if (printed !== 0 || deal.type === 'balance') before = printed
        continue
      }
      before = cents(deposit)
    }
    const expected: number = before + own
    if (printed === 0 && Math.abs(expected) > 1) continue
    const operation = !isTrade(deal) && deal.type !== 'balance'
    if (Math.abs(printed - expected) > 1 && !(operation && Math.abs(printed - before) <= 1)) return { deal, expected }
    before = printed
  }
  return null
}

// The failures of a report whose text and reader's result are given; none for a whole report. A
// report is refused only where every reading of the terminal's counting finds it cut. Figures the
// report does not print are not compared.
export function wholeReportErrors(text: string, report: ParsedReport): string[] {
  return runSteps(errorSteps(closesDocument(text), closingTag(text), report))
}

// One step per deal read, so that a long report can be checked in slices.
function* errorSteps(closes: boolean, tag: string, report: ParsedReport): Generator<void, string[], void> {
  const texts = report.meta.platform === 'mt4' ? MT4_TEXTS : MT5_TEXTS
  const errors: string[] = []
  if (!closes) errors.push(texts.unclosed(tag))
  if (report.deals.length === 0) return errors
  const t = yield* tally(report.deals)
  const readings: Reading[] = t.others.figures > 0 ? ['balance', 'profit', 'outside'] : ['balance']
  const found = readings.map((reading) => moneyErrors(texts, report, t, reading))
  const kept = found.some((e) => e.profit === null && e.balance === null) ? { profit: null, balance: null } : found[0]
  if (kept.profit !== null) errors.push(kept.profit)
  const trades = figure(report.stats.total_trades)
  const closed = yield* closedCount(report.deals)
  if (trades !== null && (trades > closed || trades < closed - (yield* closeByPairs(report.deals)))) errors.push(texts.trades(closed, trades))
  if (kept.balance !== null) errors.push(kept.balance)
  const broken = balanceBreak(report.deals, report.meta.deposit)
  if (broken) errors.push(texts.balance(`${money(cents(broken.deal.balance))} (#${broken.deal.dealId})`, money(broken.expected)))
  return errors
}

// The reader's result with the whole-report failures added to its errors.
export function checkWhole(text: string, report: ParsedReport): ParsedReport {
  return checkWholeClosed(closesDocument(text), report, closingTag(text))
}

// As checkWhole, told whether the text closes its document and the tag it should close with.
export function checkWholeClosed(closes: boolean, report: ParsedReport, tag: string): ParsedReport {
  return withErrors(report, runSteps(errorSteps(closes, tag, report)))
}

// As checkWholeClosed, in slices that give the page its turn.
export async function checkWholeClosedInSlices(closes: boolean, report: ParsedReport, tag: string, slices: WorkSlices): Promise<ParsedReport> {
  return withErrors(report, await runStepsInSlices(errorSteps(closes, tag, report), slices))
}

function withErrors(report: ParsedReport, errors: string[]): ParsedReport {
  if (errors.length === 0) return report
  return { ...report, ok: false, errors: [...report.errors, ...errors] }
}
