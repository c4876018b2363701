// Import of tester HTML reports chosen by the user: each file is read, parsed and stored on its own,
// so one bad file never stops the others. One import runs at a time for the whole page.
import { reactive, readonly } from 'vue'
import { errorText } from '../kit/errorText'
import type { ImportSteps } from '../db/dbRecords'
import { readWholeReport } from '../reports/reportRead'
import { workSlices } from '../kit/workSlices'
import { yieldToUi } from '../kit/yieldToUi'
import { listStatsInSlices } from '../stats/listStatsInSlices'

export interface ImportOutcome {
  ok: number
  // "file name: reason", one per file that was not stored
  failures: string[]
}

const run = reactive({ running: false, index: 0, total: 0, share: 0, stored: 0, outcome: null as ImportOutcome | null })

// The import under way: `index` counts from 0, `share` is the part of that file read (0 to 1); all
// zero when none runs. `stored` counts the reports stored so far by every import, so that a list
// can show them as they arrive. `outcome` is that of the
// last import that ended, kept for every copy of the list page until dismissed or the next import.
export const importRun = readonly(run)

export function dismissImportOutcome(): void {
  run.outcome = null
}

// What the file dialog answered, as a list: none when cancelled, one path, or several.
export function pickedPaths(picked: string | string[] | null): string[] {
  if (picked === null) return []
  return Array.isArray(picked) ? picked : [picked]
}

export function fileNameOf(path: string): string {
  const parts = path.split(/[/\\]/)
  return parts[parts.length - 1]
}

export function reportNameOf(path: string): string {
  return fileNameOf(path).replace(/\.html?$/i, '')
}

async function shareRead(share: number): Promise<void> {
  run.share = share
  await yieldToUi()
}

async function importOne(path: string, steps: ImportSteps): Promise<string | null> {
  try {
    run.share = 0
    const parsed = await readWholeReport(steps.readParts(path), shareRead)
    if (!parsed.ok) return parsed.errors.join('; ')
    // measured here from the deals at hand, so the list never reads them back
    const figures = await listStatsInSlices(parsed.deals, parsed.meta.deposit ?? 0, workSlices())
    await steps.insertReport(parsed, {
      rawPath: path,
      source: parsed.meta.platform === 'mt4' ? 'import-mt4' : 'import-mt5',
      name: reportNameOf(path),
      listStats: JSON.stringify(figures),
    })
    run.stored += 1
    return null
  } catch (error) {
    return errorText(error)
  }
}

// Null when an import already runs: the caller refuses, nothing starts beside it.
export async function importReports(
  paths: readonly string[],
  steps: ImportSteps,
): Promise<ImportOutcome | null> {
  if (run.running) return null
  run.running = true
  run.outcome = null
  run.total = paths.length
  const outcome: ImportOutcome = { ok: 0, failures: [] }
  try {
    for (const [index, path] of paths.entries()) {
      run.index = index
      const failure = await importOne(path, steps)
      if (failure === null) outcome.ok += 1
      else outcome.failures.push(`${fileNameOf(path)}: ${failure}`)
    }
    run.outcome = outcome
  } finally {
    run.running = false
    run.index = 0
    run.total = 0
    run.share = 0
  }
  return outcome
}
