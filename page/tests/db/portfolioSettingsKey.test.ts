import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { portfolioSettingsKey } from '../../src/db/portfolioSettingsKey'
import { openTestReportDb, type TestReportDb } from '../support/storedReports'

let t: TestReportDb
beforeEach(() => {
  localStorage.clear()
  t = openTestReportDb()
})
afterEach(() => t.sql.close())

const member = [{ reportId: 1, multiplier: 1, sortOrder: 0 }]

describe("a portfolio's stored analysis settings", () => {
  it('go when the portfolio is deleted, one or several at once, and stay for the others', async () => {
    const [a, b, c] = [
      await t.db.createPortfolio('A', null, member),
      await t.db.createPortfolio('B', null, member),
      await t.db.createPortfolio('C', null, member),
    ]
    for (const id of [a, b, c]) localStorage.setItem(portfolioSettingsKey(id), '{"customBalance":5000}')
    await t.db.deletePortfolio(a)
    await t.db.deletePortfolios([c])
    expect([a, b, c].map((id) => localStorage.getItem(portfolioSettingsKey(id)))).toEqual([
      null,
      '{"customBalance":5000}',
      null,
    ])
  })

  it('left behind under an id do not reach the new portfolio that gets it, and a freed id is not given again', async () => {
    await t.db.createPortfolio('A', null, member)
    const freed = await t.db.createPortfolio('B', null, member)
    t.sql.connection().prepare('DELETE FROM portfolios WHERE id = ?').run(freed)
    localStorage.setItem(portfolioSettingsKey(freed + 1), '{"symbols":["XAUUSD"]}')
    expect(await t.db.createPortfolio('New', null, member)).toBe(freed + 1)
    expect(localStorage.getItem(portfolioSettingsKey(freed + 1))).toBeNull()
  })

  it('stay when the deletion fails', async () => {
    const a = await t.db.createPortfolio('A', null, member)
    localStorage.setItem(portfolioSettingsKey(a), '{}')
    t.sql.connection().exec("CREATE TRIGGER keep BEFORE DELETE ON portfolios BEGIN SELECT RAISE(ABORT, 'locked'); END")
    await expect(t.db.deletePortfolios([a])).rejects.toBe('locked')
    expect(localStorage.getItem(portfolioSettingsKey(a))).toBe('{}')
  })
})
