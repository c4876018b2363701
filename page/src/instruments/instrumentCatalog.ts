// The fixed catalog of feed instruments: names for the feed, the cache and MetaTrader 5, price
// scales, groups, the mapping of broker symbols onto it, and the M1 history check of a trade list.
import { invoke } from '../host/invoke'
import type { Trade } from '../stats/records'
import { instrumentRows, type InstrumentGroup } from './instrumentTable'

export type { InstrumentGroup } from './instrumentTable'

export interface CatalogInstrument {
  duka: string
  feed?: string
  name: string
  group: InstrumentGroup
  point: number
  digits: number
  mt5?: string
}

export interface InstrumentGroupItems {
  group: InstrumentGroup
  items: CatalogInstrument[]
}

export interface M1CacheCheck {
  ok: boolean
  missing: string[]
}

const instrumentGroupOrder: readonly InstrumentGroup[] = Object.freeze([
  'major',
  'minor',
  'exotic',
  'metals',
  'energies',
  'indices',
  'commodities',
  'crypto',
  'stocks_us',
  'bonds',
])

const instrumentGroupLabels: Readonly<Record<InstrumentGroup, { en: string; ru: string }>> = Object.freeze({
  major: { en: 'Forex Major', ru: 'Форекс мажоры' },
  minor: { en: 'Forex Minor', ru: 'Форекс миноры' },
  exotic: { en: 'Forex Exotic', ru: 'Форекс экзотика' },
  metals: { en: 'Metals', ru: 'Металлы' },
  energies: { en: 'Energies', ru: 'Энергоносители' },
  indices: { en: 'Indices', ru: 'Индексы' },
  commodities: { en: 'Commodities', ru: 'Сырьё' },
  crypto: { en: 'Crypto', ru: 'Криптовалюты' },
  stocks_us: { en: 'US Stocks', ru: 'Акции США' },
  bonds: { en: 'Bonds', ru: 'Облигации' },
})

// Whether an instrument trades every day of the week (crypto) rather than the market's week.
export function tradesEveryDay(instrument: Pick<CatalogInstrument, 'group'>): boolean {
  return instrument.group === 'crypto'
}

// What the core is told of an instrument's week: every day for crypto, and for a US stock its
// regular session (sent only then, so the other instruments' calls stay as they were).
export function weekArgs(instrument: Pick<CatalogInstrument, 'group'>): { crypto: boolean; stock?: true } {
  return instrument.group === 'stocks_us' ? { crypto: false, stock: true } : { crypto: tradesEveryDay(instrument) }
}

// A group's label in the interface language: Russian for "ru", English for every other one.
export function groupLabel(group: InstrumentGroup, locale: string): string {
  const label = instrumentGroupLabels[group]
  return locale === 'ru' ? label.ru : label.en
}

const stripped = (duka: string) => duka.replace(/[./]/g, '')

function instrument(group: InstrumentGroup, [duka, name, digits, mt5]: readonly [string, string, number, string?]) {
  const entry: CatalogInstrument = { duka, name, group, point: 10 ** digits, digits }
  if (/[./]/.test(duka)) {
    entry.feed = stripped(duka)
    entry.mt5 = mt5
  }
  return Object.freeze(entry)
}

export const catalogInstruments: readonly CatalogInstrument[] = Object.freeze(
  instrumentGroupOrder.flatMap((group) => instrumentRows[group].map((row) => instrument(group, row))),
)

export function mt5SymbolName(i: CatalogInstrument): string {
  return i.mt5 ?? i.duka
}

// The name the history commands receive and the cache folder's name.
export function feedSymbolName(i: CatalogInstrument): string {
  return i.feed ?? i.duka
}

export function instrumentsByGroup(): InstrumentGroupItems[] {
  return instrumentGroupOrder
    .map((group) => ({ group, items: catalogInstruments.filter((i) => i.group === group) }))
    .filter((g) => g.items.length > 0)
}

function lookUp(name: string): CatalogInstrument | undefined {
  return (
    catalogInstruments.find((i) => i.mt5 !== undefined && i.mt5.toUpperCase() === name) ??
    catalogInstruments.find((i) => stripped(i.duka).toUpperCase() === name)
  )
}

const FIRST_CUT = /\.(lrv|m|raw|r|pro|ecn|c|i|z)$/i
const SECOND_CUT = /[._-]?(m|c|i|z|pro|raw|ecn)$/i

// The feed or storage name a broker symbol stands for; a symbol the catalog does not know comes back
// cleaned of one dotted suffix and one more suffix, upper-cased. Each cut removes one suffix at most.
export function normalizeBrokerSymbol(symbol: string): string {
  const trimmed = symbol.trim()
  const whole = trimmed.toUpperCase()
  const firstCut = trimmed.replace(FIRST_CUT, '')
  const a = firstCut.toUpperCase() || whole
  const byFirst = lookUp(a)
  if (byFirst) return feedSymbolName(byFirst)
  const b = firstCut.replace(SECOND_CUT, '').toUpperCase() || whole
  const bySecond = lookUp(b)
  return bySecond ? feedSymbolName(bySecond) : b
}

// The week the core is told of a broker symbol the catalog knows; nothing of one it does not know,
// which the core then counts as trading every day.
function knownWeekArgs(symbol: string): { crypto: boolean; stock?: true } | Record<string, never> {
  const feed = normalizeBrokerSymbol(symbol)
  const known = catalogInstruments.find((i) => feedSymbolName(i) === feed)
  return known ? weekArgs(known) : {}
}

const TWO_DAYS_MS = 172_800_000
const ONE_DAY_MS = 86_400_000

type TradeSpan = Pick<Trade, 'symbol' | 'openTimeMs' | 'closeTimeMs'>

// Whether the chosen terminal's M1 history files cover every traded symbol, from two days before its
// first open to a day after its last close, told the week of the symbols the catalog knows; symbols are
// asked one at a time, as they first occur.
export async function checkM1Cache(trades: readonly TradeSpan[], terminalExe: string | null): Promise<M1CacheCheck> {
  const spans = new Map<string, { from: number; to: number }>()
  for (const t of trades) {
    const span = spans.get(t.symbol)
    if (!span) spans.set(t.symbol, { from: t.openTimeMs, to: t.closeTimeMs })
    else {
      span.from = Math.min(span.from, t.openTimeMs)
      span.to = Math.max(span.to, t.closeTimeMs)
    }
  }
  const missing: string[] = []
  for (const [symbol, span] of spans) {
    const covered = await invoke<boolean>('m1_cache_find', {
      symbols: [symbol],
      fromMs: span.from - TWO_DAYS_MS,
      toMs: span.to + ONE_DAY_MS,
      terminalExe,
      ...knownWeekArgs(symbol),
    })
    if (!covered) missing.push(symbol)
  }
  return { ok: missing.length === 0, missing }
}
