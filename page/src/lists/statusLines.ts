// The list page's status line: the import under way, else a failure of the page's own, else the
// outcome of the last import, one line per file that was not stored.
export interface StatusLine {
  text: string
  failed: boolean
}

export interface ImportState {
  readonly running: boolean
  readonly index: number
  readonly total: number
  readonly outcome: { readonly ok: number; readonly failures: readonly string[] } | null
}

type T = (key: string, values: Record<string, unknown>) => string

export function importProgress(run: ImportState, t: T): string {
  return t('bts.importingN', { i: run.index + 1, n: run.total })
}

export function statusLines(run: ImportState, failure: string, t: T): StatusLine[] {
  if (run.running) return [{ text: importProgress(run, t), failed: false }]
  if (failure) return [{ text: failure, failed: true }]
  if (!run.outcome) return []
  return [
    { text: t('bts.importDone', { ok: run.outcome.ok }), failed: false },
    ...run.outcome.failures.map((text) => ({ text, failed: true })),
  ]
}
