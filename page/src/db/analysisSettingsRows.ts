// The analysis settings of one backtest, kept as JSON text.
import type { DbContext } from './dbContext'
import { parseJsonRecord } from './jsonText'
import type { AnalysisSettings } from '../stats/records'

export function analysisSettingsRows(db: DbContext) {
  async function getAnalysisSettings(reportId: number): Promise<AnalysisSettings | null> {
    const rows = await db.select<{ json: string }>('SELECT json FROM analysis_settings WHERE report_id = $1', [
      reportId,
    ])
    if (rows.length === 0) return null
    return parseJsonRecord(rows[0].json) as AnalysisSettings | null
  }

  async function saveAnalysisSettings(reportId: number, settings: AnalysisSettings): Promise<void> {
    await db.execute(
      'INSERT INTO analysis_settings (report_id, json) VALUES ($1, $2) ' +
        'ON CONFLICT(report_id) DO UPDATE SET json = excluded.json',
      [reportId, JSON.stringify(settings)],
    )
  }

  async function deleteAnalysisSettings(reportId: number): Promise<void> {
    await db.execute('DELETE FROM analysis_settings WHERE report_id = $1', [reportId])
  }

  return { getAnalysisSettings, saveAnalysisSettings, deleteAnalysisSettings }
}
