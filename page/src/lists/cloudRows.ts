// The cloud block of the list pages: its rows, their figures and names, and the synced note.
import type { DeepReadonly } from 'vue'
import type { CloudBacktestSummary as Backtest, CloudPortfolioSummary as Portfolio } from '../cloud/cloudRecords'

// the store hands its lists out read-only
export type CloudBacktestRow = DeepReadonly<Backtest>
export type CloudPortfolioRow = DeepReadonly<Portfolio>

function present(v: number | null | undefined): v is number {
  return v !== null && v !== undefined
}

function nonZero(v: number | null | undefined): v is number {
  return present(v) && v !== 0
}

export interface CloudBacktestFigures {
  winRate: number | null
  avgWin: number | null
  avgLoss: number | null
  wl: number | null
  pf: number | null
  ddUsd: number | null
  ddPct: number | null
  retDd: number | null
}

export function cloudBacktestFigures(s: CloudBacktestRow): CloudBacktestFigures {
  const winRate = present(s.profit_trades) && nonZero(s.total_trades) ? (s.profit_trades / s.total_trades) * 100 : null
  const avgWin = present(s.gross_profit) && nonZero(s.profit_trades) ? s.gross_profit / s.profit_trades : null
  const avgLoss = present(s.gross_loss) && nonZero(s.loss_trades) ? -Math.abs(s.gross_loss) / s.loss_trades : null
  return {
    winRate,
    avgWin,
    avgLoss,
    wl: present(avgWin) && nonZero(avgLoss) ? avgWin / Math.abs(avgLoss) : null,
    pf: s.profit_factor ?? null,
    ddUsd: s.balance_dd_max ?? null,
    ddPct: s.balance_dd_max_pct ?? null,
    retDd: present(s.total_net_profit) && nonZero(s.balance_dd_max) ? s.total_net_profit / s.balance_dd_max : null,
  }
}

export interface CloudPortfolioFigures {
  winRate: number | null
  pf: number | null
  avgWin: number | null
  avgLoss: number | null
  wl: number | null
}

export function cloudPortfolioFigures(s: CloudPortfolioRow): CloudPortfolioFigures {
  const avgWin = present(s.gross_profit) && nonZero(s.wins) ? s.gross_profit / s.wins : null
  const losses = present(s.trades) && present(s.wins) ? s.trades - s.wins : null
  const avgLoss = present(s.gross_loss) && nonZero(losses) ? -Math.abs(s.gross_loss) / losses : null
  return {
    winRate: present(s.wins) && nonZero(s.trades) ? (s.wins / s.trades) * 100 : null,
    pf: present(s.gross_profit) && nonZero(s.gross_loss) ? s.gross_profit / Math.abs(s.gross_loss) : null,
    avgWin,
    avgLoss,
    wl: present(avgWin) && nonZero(avgLoss) ? avgWin / Math.abs(avgLoss) : null,
  }
}

interface Linked {
  cloud_id: number | null
}

function localIds(local: readonly Linked[]): Set<number> {
  const ids = new Set<number>()
  for (const l of local) if (l.cloud_id !== null) ids.add(l.cloud_id)
  return ids
}

function matches(parts: (string | null | undefined)[], search: string): boolean {
  const needle = search.trim().toLowerCase()
  return parts.map((p) => p ?? '').join(' ').toLowerCase().includes(needle)
}

// The cloud backtests not in the library that pass the page's source filter ("" for every
// source) and search.
export function cloudBacktestRows(
  items: readonly CloudBacktestRow[],
  local: readonly Linked[],
  filters: { search: string; source: string },
): CloudBacktestRow[] {
  const linked = localIds(local)
  return items.filter(
    (s) =>
      !linked.has(s.cloud_id) &&
      (filters.source === '' || String(s.source_type ?? '').toUpperCase() === filters.source) &&
      matches([s.name, s.ea_name, ...(s.symbols ?? [])], filters.search),
  )
}

export function cloudPortfolioRows(
  items: readonly CloudPortfolioRow[],
  local: readonly Linked[],
  search: string,
): CloudPortfolioRow[] {
  const linked = localIds(local)
  return items.filter((s) => !linked.has(s.cloud_id) && matches([s.name, s.description], search))
}

// The row's name: empty texts fall through.
export function cloudBacktestName(s: CloudBacktestRow): string {
  return s.name || s.ea_name || 'Backtest'
}

// The name in the status line after an import: empty texts stay, absent ones fall through.
export function importedBacktestName(s: CloudBacktestRow): string {
  return s.name ?? s.ea_name ?? `#${s.cloud_id}`
}

export function failedBacktestName(s: CloudBacktestRow): string {
  return s.name ?? s.ea_name ?? String(s.cloud_id)
}

export function cloudPeriod(s: CloudBacktestRow): string {
  return `${s.period_from ?? ''} – ${s.period_to ?? ''}`
}

// "14:05" when the time lies on today's local date, else the local date and that time, both in
// the web view's default locale. null before the first sync.
export function syncedAt(at: number | null, now: number = Date.now()): string | null {
  if (at === null) return null
  const d = new Date(at)
  const time = d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })
  const today = new Date(now)
  const sameDay =
    d.getFullYear() === today.getFullYear() && d.getMonth() === today.getMonth() && d.getDate() === today.getDate()
  return sameDay ? time : `${d.toLocaleDateString()} ${time}`
}
