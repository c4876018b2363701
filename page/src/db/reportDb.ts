// The page's one door to the database: every statement the page sends stands in the row modules
// gathered here. Callers announce their changes themselves.
import * as hostSql from '../host/sql'
import { analysisSettingsRows } from './analysisSettingsRows'
import { cloudCacheRows } from './cloudCache'
import { createDbContext } from './dbContext'
import { groupRows } from './groupRows'
import { portfolioRows } from './portfolioRows'
import { reportRows } from './reportRows'
import type { SqlService } from './sqlService'

// `now` is the clock its stores stamp their staged deals with.
export function createReportDb(sql: SqlService, now?: () => number) {
  const db = createDbContext(sql, now)
  return {
    ...reportRows(db),
    ...analysisSettingsRows(db),
    ...groupRows(db),
    ...portfolioRows(db),
    ...cloudCacheRows(db),
  }
}

export type ReportDb = ReturnType<typeof createReportDb>

// The page's instance, over the host's SQL service.
export const reportDb: ReportDb = createReportDb(hostSql)
