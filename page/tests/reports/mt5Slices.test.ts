// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { parseMt5Report, parseMt5ReportInSlices } from '../../src/reports/mt5Report'
import { largeMt5Report } from '../fixtures/largeMt5Report'

// Each look at the clock moves it on by `step` ms.
function ticking(step: number): () => number {
  let now = 0
  return () => (now += step)
}

describe('a MetaTrader 5 report read in slices', () => {
  it('gives what one go gives, pausing with a growing share of the text read', async () => {
    const text = largeMt5Report(2000)
    const shares: number[] = []
    const sliced = await parseMt5ReportInSlices(text, async (share) => void shares.push(share), ticking(5))
    expect(sliced).toEqual(parseMt5Report(text))
    expect(sliced.deals.length).toBeGreaterThan(1000)
    expect(shares.length).toBeGreaterThan(10)
    expect(shares.every((s, i) => s > 0 && s < 1 && (i === 0 || s > shares[i - 1]!))).toBe(true)
  })

  it('reads a short text without a pause', async () => {
    const text = largeMt5Report(10)
    let pauses = 0
    const sliced = await parseMt5ReportInSlices(text, async () => void pauses++, () => 0)
    expect([sliced, pauses]).toEqual([parseMt5Report(text), 0])
  })

  it.each([
    ['markup the fast reader leaves to the HTML parser', (t: string) => t.replace('<table', '<table><caption>c</caption')],
    ['no table at all', () => '<html><body>nothing here</body></html>'],
  ])('reads %s as one go does', async (_label, change) => {
    const text = change(largeMt5Report(50))
    expect(await parseMt5ReportInSlices(text, async () => {}, ticking(5))).toEqual(parseMt5Report(text))
  })
})
