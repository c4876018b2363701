// Cloud answers nested deeper than any stack, or as large as the cap allows, fail their call with one
// line (or are taken) and never with the engine's own stack error; nothing half-stored remains.
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { CloudError } from '../../src/cloud/cloudError'
import { rowsOf } from '../support/storedReports'
import { openTestCloud, type TestCloud } from './testCloud'

let c: TestCloud

beforeEach(async () => {
  c = await openTestCloud()
})
afterEach(() => c.close())

const DEPTH = 200_000
const deep = '['.repeat(DEPTH) + ']'.repeat(DEPTH)
const deepObject = '{"a":'.repeat(DEPTH) + '1' + '}'.repeat(DEPTH)

// The outcome of a call: its value, or the failure it ended with.
async function settled(run: Promise<unknown>): Promise<unknown> {
  return run.then(
    (v) => v,
    (e: unknown) => e,
  )
}

async function counts() {
  await c.t.db.listReports()
  return rowsOf(c.t, 'SELECT (SELECT count(*) FROM reports) AS reports, (SELECT count(*) FROM portfolios) AS portfolios, (SELECT count(*) FROM deals) AS deals')
}

describe('deep cloud answers', () => {
  const placements: [string, string, string][] = [
    ['the account', '/auth/me', `{"user":{"email":"a@example.com","x":${deep}}}`],
    ['an account nested as objects', '/auth/me', `{"user":{"email":"a@example.com","x":${deepObject}}}`],
    ['a backtest list item', '/backtests', `{"items":[{"cloud_id":1,"name":"n","symbols":[],"x":${deep}}]}`],
    ['a backtest list item nested as objects', '/backtests', `{"items":[{"cloud_id":1,"name":"n","x":${deepObject}}]}`],
    ['the backtest list', '/backtests', deep],
    ['a portfolio list item', '/portfolios', `{"items":[{"cloud_id":1,"name":"p","x":${deep}}]}`],
    ['a backtest download', '/backtests/7', `{"cloud_id":7,"name":"n","source_type":"mt5","deals":[],"x":${deep}}`],
    ['a backtest download\'s settings', '/backtests/7', `{"cloud_id":7,"name":"n","source_type":"mt5","deals":[],"analysis_settings":${deepObject}}`],
    ['a backtest download\'s deals', '/backtests/7', `{"cloud_id":7,"name":"n","source_type":"mt5","deals":[${deep}]}`],
    ['a portfolio download', '/portfolios/9', `{"cloud_id":9,"name":"p","items":[],"x":${deepObject}}`],
  ]
  it.each(placements)('%s', async (_name, path, body) => {
    c.server.hook('GET', path, { status: 200, body })
    const before = await counts()
    let outcome: unknown
    if (path === '/auth/me') outcome = await settled(c.cloud.refreshAccount())
    else if (path === '/backtests') outcome = await settled(c.cloud.refreshCloudBacktests(true))
    else if (path === '/portfolios') outcome = await settled(c.cloud.refreshCloudPortfolios(true))
    else if (path.startsWith('/backtests/')) outcome = await settled(c.cloud.importCloudBacktest(7))
    else outcome = await settled(c.cloud.importCloudPortfolio(9))
    if (outcome instanceof Error) {
      expect(outcome).toBeInstanceOf(CloudError)
      expect(outcome.message).toMatch(/^Invalid response: .* is nested more than 256 levels deep$/)
      expect(await counts()).toEqual(before)
    }
    expect(String(c.cloud.cloudBacktestsError.value)).not.toMatch(/call stack/i)
    expect(String(c.cloud.cloudPortfoliosError?.value ?? '')).not.toMatch(/call stack/i)
    expect(String(c.cloud.accountError.value?.detail ?? '')).not.toMatch(/call stack/i)
  })
})
