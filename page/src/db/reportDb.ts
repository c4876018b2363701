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

export function createReportDb(sql: SqlService) {
  const db = createDbContext(sql)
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
