// A report proves by itself that it is whole: its document closes, and its deals agree with its
// own summary (the total net profit, the trade count, and the last balance as the deposit plus that
// profit), up to the rounding of the printed figures. A report the tester is still writing, or one
// cut off, fails one of these; its reader's result then carries the failure as an error.
import type { Deal } from '../stats/records'
import type { ParsedReport } from './reportRecords'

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

const closesTrade = (deal: Deal) => deal.type !== 'balance' && deal.direction !== 'in'

// The tag a whole report ends with: an XML report (the tester's spreadsheet form) closes its
// Workbook, any other its html element.
export function closingTag(text: string): '</Workbook>' | '</html>' {
  return /^\uFEFF?\s*<\?xml/i.test(text) ? '</Workbook>' : '</html>'
}

export function closesDocument(text: string): boolean {
  return closesDocumentParts([text])
}

const SPACE = /\s/

// As closesDocument for the text the parts make when joined, read back from its end only.
export function closesDocumentParts(parts: readonly string[]): boolean {
  // the closing tag without its '>', read backwards
  const expected = [...closingTag(parts[0] ?? '').slice(0, -1).toLowerCase()].reverse()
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

// The failures of a report whose text and reader's result are given; none for a whole report.
// Figures the report does not print are not compared.
export function wholeReportErrors(text: string, report: ParsedReport): string[] {
  return errorsOf(closesDocument(text), closingTag(text), report)
}

function errorsOf(closes: boolean, tag: string, report: ParsedReport): string[] {
  const texts = report.meta.platform === 'mt4' ? MT4_TEXTS : MT5_TEXTS
  const errors: string[] = []
  if (!closes) errors.push(texts.unclosed(tag))
  if (report.deals.length === 0) return errors
  let sumCents = 0
  let printed = 0
  let depositCents = 0
  let balanceDeals = 0
  let last: Deal | null = null
  for (const deal of report.deals) {
    if (deal.type === 'balance') {
      depositCents += cents(deal.profit)
      balanceDeals += 1
      last = deal
      continue
    }
    for (const amount of [deal.profit, deal.commission, deal.swap]) {
      if (amount === 0) continue
      sumCents += cents(amount)
      printed += 1
    }
    if (closesTrade(deal)) last = deal
  }
  const profit = figure(report.stats.total_net_profit)
  if (profit !== null && !withinRounding(sumCents, cents(profit), printed + 1)) {
    errors.push(texts.profit(money(sumCents), money(cents(profit))))
  }
  const trades = figure(report.stats.total_trades)
  const closed = report.deals.filter(closesTrade).length
  if (trades !== null && closed !== trades) errors.push(texts.trades(closed, trades))
  const deposit = balanceDeals > 0 ? depositCents : report.meta.deposit === null ? null : cents(report.meta.deposit)
  if (profit !== null && deposit !== null && last !== null) {
    const expected = deposit + cents(profit)
    if (!withinRounding(cents(last.balance), expected, 3)) errors.push(texts.balance(money(cents(last.balance)), money(expected)))
  }
  return errors
}

// The reader's result with the whole-report failures added to its errors.
export function checkWhole(text: string, report: ParsedReport): ParsedReport {
  return checkWholeClosed(closesDocument(text), report, closingTag(text))
}

// As checkWhole, told whether the text closes its document and the tag it should close with.
export function checkWholeClosed(closes: boolean, report: ParsedReport, tag: string): ParsedReport {
  const errors = errorsOf(closes, tag, report)
  if (errors.length === 0) return report
  return { ...report, ok: false, errors: [...report.errors, ...errors] }
}
