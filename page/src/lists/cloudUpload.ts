// Upload of a list page's selection to the cloud, one item after the other, with the summary.
import { errorText } from '../kit/errorText'

export interface UploadResult {
  duplicate: boolean
}

type T = (key: string, values?: Record<string, unknown>) => string

export interface SelectionUpload {
  // message keys of the page: "bts" or "pfs"
  section: 'bts' | 'pfs'
  selection: readonly number[]
  // the cloud id of the local row with that id; undefined when the row is not listed any more
  cloudIdOf: (id: number) => number | null | undefined
  labelOf: (id: number) => string
  // uploads one item; status shows the progress texts
  upload: (id: number, index: number, count: number, label: string) => Promise<UploadResult>
  t: T
}

export interface UploadOutcome {
  text: string
  // false when every item was in the cloud already and nothing was sent
  ran: boolean
}

export async function uploadSelection(run: SelectionUpload): Promise<UploadOutcome> {
  const { section, t } = run
  const todo = run.selection.filter((id) => (run.cloudIdOf(id) ?? null) === null)
  if (todo.length === 0) return { text: t(`${section}.cloudAllSynced`), ran: false }
  let uploaded = 0
  let already = run.selection.length - todo.length
  const failures: string[] = []
  for (const [i, id] of todo.entries()) {
    const label = run.labelOf(id)
    try {
      const result = await run.upload(id, i, todo.length, label)
      if (result.duplicate) already += 1
      else uploaded += 1
    } catch (e) {
      failures.push(`${label}: ${errorText(e)}`)
    }
  }
  const parts = [t(`${section}.cloudDoneOk`, { n: uploaded })]
  if (already > 0) parts.push(t(`${section}.cloudDoneDup`, { n: already }))
  if (failures.length) parts.push(t(`${section}.cloudDoneFail`, { n: failures.length, list: failures.join('; ') }))
  return { text: parts.join(' · '), ran: true }
}

interface NamedRow {
  name: string | null
  expert?: string | null
}

// A backtest's label: its name, else its expert, else "#id" (each only when absent).
export function backtestLabel(row: NamedRow | undefined, id: number): string {
  return row?.name ?? row?.expert ?? `#${id}`
}

export function portfolioLabel(row: { name: string | null } | undefined, id: number): string {
  return row?.name ?? `#${id}`
}

// The member part of a portfolio upload's progress: "EURUSD trend (2/5)".
export function memberProgress(p: { item: number; total: number; name: string }): string {
  return `${p.name} (${p.item}/${p.total})`
}
