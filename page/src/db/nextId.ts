// Every column that names a backtest: a new backtest never takes an id that a portfolio item (or
// anything else) still points at after its backtest was deleted.
const REPORT_ID_COLUMNS = [
  ['reports', 'id'],
  ['portfolio_items', 'report_id'],
  ['deals', 'report_id'],
  ['analysis_settings', 'report_id'],
] as const

// The next report id as an expression, for a statement that takes it in the same step it inserts.
export const NEXT_REPORT_ID = `(SELECT MAX(${REPORT_ID_COLUMNS.map(([table, column]) => `(SELECT COALESCE(MAX(${column}), 0) FROM ${table})`).join(', ')}) + 1)`
